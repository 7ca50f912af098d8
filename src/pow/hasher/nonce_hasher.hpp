#pragma once

#include <cstdint>

#include "pow/hash256.hpp"
#include "pow/hasher/keccak.hpp"

namespace corvane::pow::hasher {

// The first stage of the proof of work: a Keccak state that already holds the header pre-hash and
// timestamp; each nonce is finalised on a copy.
class NonceHasher {
  public:
    NonceHasher(const Hash256& pre_hash, std::uint64_t timestamp) noexcept;

    // XORs the nonce into lane 9 of a copy, permutes once, returns lanes 0..3 little-endian.
    Hash256 finalize(std::uint64_t nonce) const noexcept;

    const KeccakState& state() const noexcept { return state_; }

  private:
    KeccakState state_;
};

// The last stage: 32 bytes XORed into lanes 0..3 of a fixed state, permuted once.
Hash256 matrix_hash(const Hash256& input) noexcept;

}  // namespace corvane::pow::hasher
