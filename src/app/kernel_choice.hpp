#pragma once
// The AstroBWTv3 kernels of this run, chosen once at start-up before any worker starts.

#include <string>

#include "common/result.hpp"

namespace corvane::app {

// Environment variable that fixes some or all kernels instead of measuring them, e.g.
// "branch=avx2 sha256=shani-x2 sort=avx512 lanes=4" (names as corvane-bench --kernels takes).
inline constexpr const char* kKernelsVariable = "CORVANE_KERNELS";

// Chooses the kernels that `request_text` (the variable's value, or null) leaves open by a short
// measurement on this thread, makes them every worker's, and returns the log line that names
// them. An unreadable request, or one naming a kernel that this CPU cannot run, is an error.
Result<std::string> choose_kernels(const char* request_text);

}  // namespace corvane::app
