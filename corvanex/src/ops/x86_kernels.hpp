#pragma once
// The vector kernels for x86-64, each built with its own instruction-set flags. Only run one
// after ops::supported() says yes.

#include "kernel.hpp"

namespace corvanex::ops {

#if defined(__x86_64__)
#define CORVANEX_OPS_X86 1
extern const OpTable kAvx2Kernel;        // AVX2: 32-byte load, blend, 32-byte store
extern const OpTable kAvx512Kernel;      // AVX-512 BW/VL on 32-byte registers: masked load/store
extern const OpTable kAvx512VbmiKernel;  // AVX-512 VBMI: one function, the op's byte tables as data
#endif

}  // namespace corvanex::ops
