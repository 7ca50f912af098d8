// Portable Keccak-f[1600]. The 25 lanes live in locals for the whole permutation so that the
// compiler keeps them in registers; every step is written out once and unrolled by the compiler.

#include "pow/hasher/keccak.hpp"

#include <bit>

namespace corvane::pow::hasher {
namespace {

constexpr std::uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// Rotation offset of lane x + 5y (rho step).
constexpr int kRho[25] = {
    0,  1,  62, 28, 27,  //
    36, 44, 6,  55, 20,  //
    3,  10, 43, 25, 39,  //
    41, 45, 15, 21, 8,   //
    18, 2,  61, 56, 14,
};

// pi step: lane x + 5y moves to lane y + 5((2x + 3y) mod 5).
constexpr int pi_target(int i) { return (i / 5) + 5 * ((2 * (i % 5) + 3 * (i / 5)) % 5); }

}  // namespace

void keccak_f1600(KeccakState& state) noexcept {
    std::uint64_t a[25];
    for (int i = 0; i < 25; ++i) a[i] = state[i];

    for (int round = 0; round < 24; ++round) {
        // theta
        std::uint64_t c[5];
        for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
        for (int x = 0; x < 5; ++x) {
            const std::uint64_t d = c[(x + 4) % 5] ^ std::rotl(c[(x + 1) % 5], 1);
            for (int y = 0; y < 25; y += 5) a[x + y] ^= d;
        }
        // rho and pi
        std::uint64_t b[25];
        for (int i = 0; i < 25; ++i) b[pi_target(i)] = std::rotl(a[i], kRho[i]);
        // chi
        for (int y = 0; y < 25; y += 5) {
            for (int x = 0; x < 5; ++x) {
                a[y + x] = b[y + x] ^ (~b[y + (x + 1) % 5] & b[y + (x + 2) % 5]);
            }
        }
        // iota
        a[0] ^= kRoundConstants[round];
    }

    for (int i = 0; i < 25; ++i) state[i] = a[i];
}

}  // namespace corvane::pow::hasher
