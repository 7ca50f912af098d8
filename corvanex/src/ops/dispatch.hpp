#pragma once
// Choice of the branch-operation kernel for this CPU.

#include <span>

#include "kernel.hpp"

namespace corvanex::ops {

// Every kernel built into the program, the portable one first, whether this CPU runs it or not.
std::span<const Kernel> all_kernels();

// True when `k` gives the portable kernel's bytes for every op on a set of test blocks and
// ranges. Only call it for a kernel whose cpu_supported() is true.
bool self_test(const Kernel& k);

// The fastest kernel that this CPU runs and that passes the self-test; chosen on the first call.
const Kernel& best_kernel();

}  // namespace corvanex::ops
