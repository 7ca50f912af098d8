/*
 * Computes the first and last hashes of the proof of work with one Keccak permutation each: the
 * input is XORed into a fixed starting state and the first 32 bytes of the result are read out.
 */
#include "pow/hasher/nonce_hasher.hpp"

#include "pow/hasher/le_bytes.hpp"
#include "pow/hasher/starting_states.hpp"

namespace corvane::pow::hasher {
namespace {

Hash256 squeeze_lanes_0_to_3(const KeccakState& state) noexcept {
    Hash256 out;
    for (int i = 0; i < 4; ++i) store_le64(out.bytes.data() + 8 * i, state[i]);
    return out;
}

}  // namespace

NonceHasher::NonceHasher(const Hash256& pre_hash, std::uint64_t timestamp) noexcept
    : state_(kNonceHasherStart) {
    for (int i = 0; i < 4; ++i) state_[i] ^= load_le64(pre_hash.bytes.data() + 8 * i);
    // Everything except the nonce is absorbed by now, so another nonce costs one state copy, one
    // XOR and one permutation.
    state_[4] ^= timestamp;
}

Hash256 NonceHasher::finalize(std::uint64_t nonce) const noexcept {
    // Permuting state_ itself would spoil it for the next nonce.
    KeccakState s = state_;
    s[9] ^= nonce;
    keccak_f1600(s);
    return squeeze_lanes_0_to_3(s);
}

Hash256 matrix_hash(const Hash256& input) noexcept {
    KeccakState s = kMatrixHasherStart;
    for (int i = 0; i < 4; ++i) s[i] ^= load_le64(input.bytes.data() + 8 * i);
    keccak_f1600(s);
    return squeeze_lanes_0_to_3(s);
}

}  // namespace corvane::pow::hasher
