#pragma once
// Difficulty as expected hashes per block, and its compact-bits form.

#include <cstdint>

#include "pow/u256.hpp"

namespace corvane::testnode {

// floor(2^256 / hashes_per_block); 2^256 - 1 for 0 and 1, where the quotient does not fit.
pow::U256 target_for_difficulty(std::uint64_t hashes_per_block);

// The compact form of a target: the largest target that the bits can express and that does not
// exceed the given one (the mantissa is truncated, never rounded up).
std::uint32_t compact_from_target(const pow::U256& target);

inline std::uint32_t bits_for_difficulty(std::uint64_t hashes_per_block) {
    return compact_from_target(target_for_difficulty(hashes_per_block));
}

}  // namespace corvane::testnode
