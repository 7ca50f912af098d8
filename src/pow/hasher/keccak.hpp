#pragma once

#include <array>
#include <cstdint>

namespace corvane::pow::hasher {

using KeccakState = std::array<std::uint64_t, 25>;  // lane i = A[x + 5y], FIPS 202 order

// Keccak-f[1600], 24 rounds, in place.
void keccak_f1600(KeccakState& state) noexcept;

}  // namespace corvane::pow::hasher
