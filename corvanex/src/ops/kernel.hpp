#pragma once
// Branch-operation kernels: each applies the byte chain of one op to a range of the block. The
// extra steps of ops 0, 253, 254 and 255 are the caller's.

#include <cstdint>

namespace corvanex::ops {

// Applies the chain of one op to block[lo .. hi), with h = block[hi]; every other byte keeps its
// value. lo <= hi <= 255, hi - lo <= 32, and the block has 288 bytes of storage (a kernel may
// load and store back 32 bytes at lo).
using OpFn = void (*)(std::uint8_t* block, unsigned lo, unsigned hi);

// The same for any op: ops[op](block, lo, hi).
using ApplyFn = void (*)(std::uint8_t* block, unsigned op, unsigned lo, unsigned hi);

// The functions of one kernel: 256 entries indexed by op, and one function for all of them. The
// loop calls `apply`: one call target however the ops vary, where a call through `ops` goes to
// one of 256 and is mispredicted nearly every time, more so when other stages' code has pushed
// those targets out of the branch predictor.
struct OpTable {
    const OpFn* ops;
    ApplyFn apply;
};

}  // namespace corvanex::ops
