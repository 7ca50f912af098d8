#pragma once
// The proof-of-work kernels this machine runs, for the metrics' info.

#include <string>

namespace corvane::app {

// "branch=avx2,sha256=avx2": each stage with a choice of kernel and the one it uses.
std::string kernel_names();

}  // namespace corvane::app
