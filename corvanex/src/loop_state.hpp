#pragma once
// The state that the main loop and the branch operations share within one hash.

#include <cstddef>
#include <cstdint>

#include "rc4.hpp"

namespace corvanex {

inline constexpr std::size_t kBlockSize = 256;
// Vector kernels load and store 32 bytes at lo <= 255, so the block has slack behind it.
inline constexpr std::size_t kBlockSlack = 32;

struct LoopState {
    alignas(64) std::uint8_t mix_block[kBlockSize + kBlockSlack];
    Rc4State rc4;
    std::uint64_t cur_hash;
    std::uint64_t acc_hash;
};

}  // namespace corvanex
