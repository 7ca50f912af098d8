/*
 * Ends the process through abort, so no destructors or exit handlers run.
 */
#include "miner/fatal.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace corvane::miner {

void fatal(std::string_view message) {
    // Message and newline are joined first so that they go out in a single write.
    std::string line(message);
    line.push_back('\n');
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    std::abort();
}

}  // namespace corvane::miner
