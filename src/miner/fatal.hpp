#pragma once

#include <string_view>

namespace corvane::miner {

// Stops the program at once with the message on standard error. Only for conditions that no
// input can cause.
[[noreturn]] void fatal(std::string_view message);

}  // namespace corvane::miner
