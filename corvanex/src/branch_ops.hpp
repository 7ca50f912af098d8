#pragma once
// Reference branch operations: each op as the table states it, byte by byte.

#include <cstdint>

#include "loop_state.hpp"

namespace corvanex {

// Transforms mix_block[lo .. hi) by `op`, with op 0's swap, op 253's hash updates and the RC4
// re-key of ops 254 and 255. Requires lo <= hi <= 255 and hi - lo <= 32.
void apply_branch_op(LoopState& st, unsigned op, unsigned lo, unsigned hi);

}  // namespace corvanex
