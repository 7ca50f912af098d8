#pragma once
// Whole-buffer writes to a file descriptor, bypassing stdio buffering.

#include <string_view>

namespace corvane::log {

// Writes all of data with as few write(2) calls as the kernel allows (one, for a log line),
// retrying after interruptions and partial writes. Gives up silently on any other error: there is
// nowhere left to report it.
void write_all(int fd, std::string_view data) noexcept;

}  // namespace corvane::log
