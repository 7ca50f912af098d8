#pragma once

#include <array>
#include <cstdint>

#include "pow/hash256.hpp"

namespace corvane::pow {

// The per-template 64 x 64 matrix of 4-bit values, row-major.
struct PowMatrix {
    std::array<std::uint16_t, 64 * 64> m{};

    std::uint16_t at(int row, int col) const { return m[row * 64 + col]; }

    // Deterministic from the pre-hash; draws again until the matrix has full rank.
    static PowMatrix generate(const Hash256& pre_hash);
    // The rank test in plain IEEE double arithmetic (no contraction), epsilon 1e-9.
    static int rank(const PowMatrix& matrix);
};

// The matrix step of one nonce.
Hash256 apply_matrix(const PowMatrix& matrix, const Hash256& input) noexcept;

}  // namespace corvane::pow
