#pragma once
// The branch-operation kernels of this program and the choice among them.

#include <span>

#include "kernel.hpp"

namespace corvanex::ops {

enum class Kernel { portable, avx2, avx512, avx512vbmi };

// Every kernel built into the program, the portable one first, whether this CPU runs it or not.
std::span<const Kernel> kernels();
// Built into this program and runnable on this CPU.
bool supported(Kernel kernel);
// Supported and giving the portable kernel's bytes for every op on a set of test blocks and
// ranges (run once per kernel).
bool self_test(Kernel kernel);
// The kernel that AstroContext uses by default: until select() is called, the widest one that
// passes its self-test.
Kernel selected();
// Makes `kernel`, which must pass its self-test, the default. For start-up, before any thread
// hashes.
void select(Kernel kernel);

// The functions of a supported kernel.
const OpTable& table(Kernel kernel);

}  // namespace corvanex::ops
