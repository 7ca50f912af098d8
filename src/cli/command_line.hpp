#pragma once
// The command line: option definitions, help and version screens, usage errors. Parsing returns a
// value instead of exiting, so that callers (and tests) decide what to print.

#include <string>
#include <variant>

#include "cli/opt.hpp"

namespace corvane::cli {

inline constexpr const char* kAbout = "A Corvane high performance CPU miner";

// The process ends here: help or version (code 0, text on standard output) or a usage error
// (code 2, diagnostic and usage hint on standard error).
struct ParseExit {
    int code = 0;
    std::string out;
    std::string err;
};

// Parses argv (argv[0] is the program path) into unprocessed options; Opt::process is not run.
std::variant<Opt, ParseExit> parse_command_line(int argc, const char* const* argv);

}  // namespace corvane::cli
