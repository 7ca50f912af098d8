// Portable Keccak-f[1600]. One round is written out in full with every index and rotation a
// constant, which lets the compiler keep the lanes in registers; rounds alternate between two
// 25-lane buffers so that no lane is copied.
//
// Round layout: theta's column parities c and their mixes d; then, plane by plane of the output,
// rho and pi gather the five lanes b0..b4 (output lane x + 5y comes from input lane
// ((3y + x) mod 5) + 5x, rotated by that lane's rho offset), chi combines them, and iota adds
// the round constant to lane 0.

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

[[gnu::always_inline]] inline void keccak_round(const std::uint64_t (&a)[25],
                                                std::uint64_t (&e)[25],
                                                std::uint64_t round_constant) noexcept {
    const std::uint64_t c0 = a[0] ^ a[5] ^ a[10] ^ a[15] ^ a[20];
    const std::uint64_t c1 = a[1] ^ a[6] ^ a[11] ^ a[16] ^ a[21];
    const std::uint64_t c2 = a[2] ^ a[7] ^ a[12] ^ a[17] ^ a[22];
    const std::uint64_t c3 = a[3] ^ a[8] ^ a[13] ^ a[18] ^ a[23];
    const std::uint64_t c4 = a[4] ^ a[9] ^ a[14] ^ a[19] ^ a[24];
    const std::uint64_t d0 = c4 ^ std::rotl(c1, 1);
    const std::uint64_t d1 = c0 ^ std::rotl(c2, 1);
    const std::uint64_t d2 = c1 ^ std::rotl(c3, 1);
    const std::uint64_t d3 = c2 ^ std::rotl(c4, 1);
    const std::uint64_t d4 = c3 ^ std::rotl(c0, 1);
    {
        const std::uint64_t b0 = a[0] ^ d0;
        const std::uint64_t b1 = std::rotl(a[6] ^ d1, 44);
        const std::uint64_t b2 = std::rotl(a[12] ^ d2, 43);
        const std::uint64_t b3 = std::rotl(a[18] ^ d3, 21);
        const std::uint64_t b4 = std::rotl(a[24] ^ d4, 14);
        e[0] = b0 ^ (~b1 & b2);
        e[1] = b1 ^ (~b2 & b3);
        e[2] = b2 ^ (~b3 & b4);
        e[3] = b3 ^ (~b4 & b0);
        e[4] = b4 ^ (~b0 & b1);
    }
    {
        const std::uint64_t b0 = std::rotl(a[3] ^ d3, 28);
        const std::uint64_t b1 = std::rotl(a[9] ^ d4, 20);
        const std::uint64_t b2 = std::rotl(a[10] ^ d0, 3);
        const std::uint64_t b3 = std::rotl(a[16] ^ d1, 45);
        const std::uint64_t b4 = std::rotl(a[22] ^ d2, 61);
        e[5] = b0 ^ (~b1 & b2);
        e[6] = b1 ^ (~b2 & b3);
        e[7] = b2 ^ (~b3 & b4);
        e[8] = b3 ^ (~b4 & b0);
        e[9] = b4 ^ (~b0 & b1);
    }
    {
        const std::uint64_t b0 = std::rotl(a[1] ^ d1, 1);
        const std::uint64_t b1 = std::rotl(a[7] ^ d2, 6);
        const std::uint64_t b2 = std::rotl(a[13] ^ d3, 25);
        const std::uint64_t b3 = std::rotl(a[19] ^ d4, 8);
        const std::uint64_t b4 = std::rotl(a[20] ^ d0, 18);
        e[10] = b0 ^ (~b1 & b2);
        e[11] = b1 ^ (~b2 & b3);
        e[12] = b2 ^ (~b3 & b4);
        e[13] = b3 ^ (~b4 & b0);
        e[14] = b4 ^ (~b0 & b1);
    }
    {
        const std::uint64_t b0 = std::rotl(a[4] ^ d4, 27);
        const std::uint64_t b1 = std::rotl(a[5] ^ d0, 36);
        const std::uint64_t b2 = std::rotl(a[11] ^ d1, 10);
        const std::uint64_t b3 = std::rotl(a[17] ^ d2, 15);
        const std::uint64_t b4 = std::rotl(a[23] ^ d3, 56);
        e[15] = b0 ^ (~b1 & b2);
        e[16] = b1 ^ (~b2 & b3);
        e[17] = b2 ^ (~b3 & b4);
        e[18] = b3 ^ (~b4 & b0);
        e[19] = b4 ^ (~b0 & b1);
    }
    {
        const std::uint64_t b0 = std::rotl(a[2] ^ d2, 62);
        const std::uint64_t b1 = std::rotl(a[8] ^ d3, 55);
        const std::uint64_t b2 = std::rotl(a[14] ^ d4, 39);
        const std::uint64_t b3 = std::rotl(a[15] ^ d0, 41);
        const std::uint64_t b4 = std::rotl(a[21] ^ d1, 2);
        e[20] = b0 ^ (~b1 & b2);
        e[21] = b1 ^ (~b2 & b3);
        e[22] = b2 ^ (~b3 & b4);
        e[23] = b3 ^ (~b4 & b0);
        e[24] = b4 ^ (~b0 & b1);
    }
    e[0] ^= round_constant;
}

}  // namespace

void keccak_f1600(KeccakState& state) noexcept {
    std::uint64_t a[25], e[25];
    for (int i = 0; i < 25; ++i) a[i] = state[i];
    for (int round = 0; round < 24; round += 2) {
        keccak_round(a, e, kRoundConstants[round]);
        keccak_round(e, a, kRoundConstants[round + 1]);
    }
    for (int i = 0; i < 25; ++i) state[i] = a[i];
}

}  // namespace corvane::pow::hasher
