#include "pow/matrix.hpp"

#include "pow/hasher/le_bytes.hpp"
#include "pow/matrix_generation.hpp"
#include "pow/xoshiro256pp.hpp"

namespace corvane::pow {

PowMatrix PowMatrix::generate(const Hash256& pre_hash) {
    const std::uint8_t* b = pre_hash.bytes.data();
    // A zero pre-hash would leave xoshiro256++ in its all-zero fixed point and this loop would
    // never end; a BLAKE2b digest is never zero in practice, so no guard is spent on it.
    Xoshiro256pp rng({hasher::load_le64(b), hasher::load_le64(b + 8), hasher::load_le64(b + 16),
                      hasher::load_le64(b + 24)});
    return generate_full_rank(rng);
}

// Written as plain fixed-length loops over 16-bit lanes so that the compiler turns the dot
// products into vector multiplies and adds. Entries and nibbles are at most 15, so every sum is
// at most 64 * 15 * 15 = 14,400 and 16-bit arithmetic is exact.
Hash256 apply_matrix(const PowMatrix& matrix, const Hash256& input) noexcept {
    alignas(64) std::uint16_t v[64];
    for (int k = 0; k < 32; ++k) {
        v[2 * k] = static_cast<std::uint16_t>(input.bytes[k] >> 4);
        v[2 * k + 1] = static_cast<std::uint16_t>(input.bytes[k] & 15);
    }

    alignas(64) std::uint16_t sums[64];
    const std::uint16_t* m = matrix.m.data();
    for (int r = 0; r < 64; ++r) {
        std::uint16_t s = 0;
        for (int j = 0; j < 64; ++j) s = static_cast<std::uint16_t>(s + m[r * 64 + j] * v[j]);
        sums[r] = s;
    }

    Hash256 out;
    for (int i = 0; i < 32; ++i) {
        const auto hi = static_cast<std::uint8_t>(sums[2 * i] >> 10);
        const auto lo = static_cast<std::uint8_t>(sums[2 * i + 1] >> 10);
        out.bytes[i] = static_cast<std::uint8_t>((hi << 4 | lo) ^ input.bytes[i]);
    }
    return out;
}

}  // namespace corvane::pow
