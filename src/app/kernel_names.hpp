#pragma once
// The proof-of-work kernels this machine runs, for the metrics' info.

#include <string>

namespace corvane::app {

// "branch=avx512,sha256=avx512-x16,sort=avx512,lanes=16": the kernel of each family that the
// workers use (selected at start-up by choose_kernels) and the batch width.
std::string kernel_names();

}  // namespace corvane::app
