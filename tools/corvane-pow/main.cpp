// corvane-pow astro HEX64
// corvane-pow job FILE.json [NONCE...]

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "commands.hpp"

namespace {

// Decimal, or hexadecimal after 0x; nothing else (no sign, no octal, no trailing text).
std::string parse_nonce(const std::string& text, std::uint64_t& nonce) {
    // "0x" alone is too short to count as hexadecimal; it is then read as decimal, stops at the x
    // and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    // from_chars() does not accept a 0x prefix even in base 16, so it is skipped first: "0x1F" is
    // read from "1F" and gives 31. A value past 64 bits, such as 18446744073709551616, comes back
    // as an error in ec.
    const auto [end, ec] = std::from_chars(first, last, nonce, hex ? 16 : 10);
    if (ec != std::errc{} || end != last || first == last) {
        return "not an unsigned 64-bit nonce: " + text;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Proof-of-work answers for debugging block templates"};
    app.require_subcommand(1);

    std::string astro_input;
    auto* astro = app.add_subcommand("astro", "Print the AstroBWTv3 output of a 32-byte input");
    astro->add_option("HEX64", astro_input, "The input as 64 hex digits")->required();

    std::string job_path;
    // Kept as text so that parse_nonce() alone decides which forms are accepted.
    std::vector<std::string> nonce_texts;
    auto* job = app.add_subcommand(
        "job",
        "Print the pre-hash, block hash and target of an RpcBlock in JSON, and the "
        "proof-of-work value of each nonce");
    job->add_option("FILE", job_path, "The block in protobuf's JSON mapping; - for standard input")
        ->required();
    job->add_option("NONCE", nonce_texts, "Nonces to evaluate, decimal or 0x-prefixed hex");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives as an exception, with status 0. Real usage errors all
        // become 2, which keeps them apart from the 1 the commands return.
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }

    if (*astro) return corvane::tools::run_astro(astro_input, std::cout, std::cerr);

    // Each nonce is checked before the job starts, so one bad nonce ends the run with 2 before the
    // file is read.
    std::vector<std::uint64_t> nonces;
    for (const auto& text : nonce_texts) {
        std::uint64_t n = 0;
        if (const auto problem = parse_nonce(text, n); !problem.empty()) {
            std::cerr << "corvane-pow: " << problem << "\n";
            return 2;
        }
        nonces.push_back(n);
    }
    return corvane::tools::run_job(job_path, nonces, std::cout, std::cerr);
}
