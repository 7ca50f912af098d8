#pragma once
// The portable kernel: every op as byte lookup tables, split where the chain reads h.

#include "kernel.hpp"

namespace corvanex::ops {

extern const Kernel kPortableKernel;

}  // namespace corvanex::ops
