// SHA-256 on the SHA instructions (sha256rnds2, sha256msg1, sha256msg2): two rounds per
// sha256rnds2, whose result feeds the next one, so one message leaves the unit idle most of the
// time. Interleaving the rounds of 2, 4 or 8 independent messages keeps it busy (8 need more
// than the 16 registers that these instructions can use, and spill some).
//
// The state of one message lives in two registers, ABEF and CDGH (the instruction's own order);
// each call converts from and to the word order of the drivers once, not per block.
//
// This file is compiled with SHA and SSE4.1 flags only (no AVX), so that it runs on every CPU
// with the SHA instructions; it is called only after the CPU check. It must not define or
// instantiate inline functions shared with other files (everything is file-local).

#include <immintrin.h>

#include <cstdint>

#include "sha256/constants.hpp"
#include "sha256/lanes.hpp"

namespace corvanex::sha256 {
namespace {

#define SHANI_INLINE inline __attribute__((always_inline))

struct State {
    __m128i abef;
    __m128i cdgh;
};

SHANI_INLINE State load_state(const std::uint32_t h[8]) {
    const __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
    const __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
    const __m128i cdab = _mm_shuffle_epi32(abcd, 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    return {_mm_alignr_epi8(cdab, hgfe, 8), _mm_blend_epi16(hgfe, cdab, 0xF0)};
}

SHANI_INLINE void store_state(const State& s, std::uint32_t h[8]) {
    const __m128i feba = _mm_shuffle_epi32(s.abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(s.cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

SHANI_INLINE __m128i round_quad(int q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(round_constants + 4 * q));
}

// Compresses one block of each of N messages, their rounds interleaved quad by quad.
template <int N>
SHANI_INLINE void compress_blocks(State (&s)[N], const std::uint8_t* const (&block)[N]) {
    const __m128i bswap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    State saved[N];
    __m128i w[N][4];
#pragma GCC unroll 8
    for (int m = 0; m < N; ++m) saved[m] = s[m];
#pragma GCC unroll 16
    for (int q = 0; q < 16; ++q) {
        const __m128i k = round_quad(q);
#pragma GCC unroll 8
        for (int m = 0; m < N; ++m) {
            __m128i& cur = w[m][q & 3];
            if (q < 4) {
                cur = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(block[m] + 16 * q)), bswap);
            } else {
                // W[q] = msg2(msg1(W[q-4], W[q-3]) + (W[q-1]:W[q-2] >> 32), W[q-1])
                const __m128i prev = w[m][(q + 3) & 3];
                const __m128i prev2 = w[m][(q + 2) & 3];
                const __m128i part = _mm_sha256msg1_epu32(cur, w[m][(q + 1) & 3]);
                cur = _mm_sha256msg2_epu32(_mm_add_epi32(part, _mm_alignr_epi8(prev, prev2, 4)),
                                           prev);
            }
            __m128i msg = _mm_add_epi32(cur, k);
            s[m].cdgh = _mm_sha256rnds2_epu32(s[m].cdgh, s[m].abef, msg);
            msg = _mm_shuffle_epi32(msg, 0x0E);
            s[m].abef = _mm_sha256rnds2_epu32(s[m].abef, s[m].cdgh, msg);
        }
        // After each quad the two halves have swapped roles twice: abef is ABEF again.
    }
#pragma GCC unroll 8
    for (int m = 0; m < N; ++m) {
        s[m].abef = _mm_add_epi32(s[m].abef, saved[m].abef);
        s[m].cdgh = _mm_add_epi32(s[m].cdgh, saved[m].cdgh);
    }
}

template <std::size_t L>
SHANI_INLINE void compress_lanes(Lanes<L>& lanes, std::size_t nblocks) {
    constexpr int N = static_cast<int>(L);
    State s[N];
    for (int m = 0; m < N; ++m) {
        std::uint32_t h[8];
        for (int i = 0; i < 8; ++i) h[i] = lanes.h[i][m];
        s[m] = load_state(h);
    }
    const std::uint8_t* block[N];
    for (int m = 0; m < N; ++m) block[m] = lanes.ptr[m];
    for (std::size_t b = 0; b < nblocks; ++b) {
        compress_blocks<N>(s, block);
        for (int m = 0; m < N; ++m) block[m] += lanes.step[m];
    }
    for (int m = 0; m < N; ++m) {
        std::uint32_t h[8];
        store_state(s[m], h);
        for (int i = 0; i < 8; ++i) lanes.h[i][m] = h[i];
        lanes.ptr[m] = block[m];
    }
}

}  // namespace

void compress_shani(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t nblocks) {
    State s[1] = {load_state(state)};
    const std::uint8_t* block[1] = {blocks};
    for (std::size_t b = 0; b < nblocks; ++b) {
        compress_blocks<1>(s, block);
        block[0] += block_size;
    }
    store_state(s[0], state);
}

void compress_x2_shani(Lanes<2>& lanes, std::size_t nblocks) {
    compress_lanes<2>(lanes, nblocks);
}

void compress_x4_shani(Lanes<4>& lanes, std::size_t nblocks) {
    compress_lanes<4>(lanes, nblocks);
}

void compress_x8_shani(Lanes<8>& lanes, std::size_t nblocks) {
    compress_lanes<8>(lanes, nblocks);
}

}  // namespace corvanex::sha256
