#pragma once
// The draw-and-test loop of matrix generation, over any source of 64-bit draws, so that the
// discarding of rank-deficient matrices can be exercised with a crafted draw sequence.

#include <concepts>
#include <cstdint>

#include "pow/matrix.hpp"

namespace corvane::pow {

// Fills the matrix row by row with four draws a row, least significant nibble of a draw first.
template <class Draws>
requires requires(Draws& d) {
    { d.next() } -> std::convertible_to<std::uint64_t>;
}
void fill_matrix(PowMatrix& matrix, Draws& draws) {
    for (int r = 0; r < 64; ++r) {
        for (int q = 0; q < 4; ++q) {
            const std::uint64_t v = draws.next();
            for (int n = 0; n < 16; ++n) {
                matrix.m[r * 64 + q * 16 + n] = static_cast<std::uint16_t>((v >> (4 * n)) & 15);
            }
        }
    }
}

// Draws matrices from the same, continuing sequence until one has full rank.
template <class Draws>
PowMatrix generate_full_rank(Draws& draws) {
    PowMatrix matrix;
    do {
        fill_matrix(matrix, draws);
    } while (PowMatrix::rank(matrix) != 64);
    return matrix;
}

}  // namespace corvane::pow
