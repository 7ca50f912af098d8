#pragma once
// The portable kernel: every op as byte lookup tables, split where the chain reads h.

#include "kernel.hpp"

namespace corvanex::ops {

extern const OpTable kPortableKernel;

}  // namespace corvanex::ops
