#pragma once
// Message loading for the 8-lane kernels on 256-bit registers: block words of eight messages,
// big-endian, one message per 32-bit lane. Included by each such kernel's file, which is
// compiled with its own instruction-set flags (AVX2 at least); everything here is file-local.

#include <immintrin.h>

#include <cstdint>

namespace corvanex::sha256 {
namespace {

// Big-endian words within each 32-bit lane.
inline __attribute__((always_inline)) __m256i byte_swap(__m256i x) {
    const __m256i mask = _mm256_set_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203,
                                          0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203);
    return _mm256_shuffle_epi8(x, mask);
}

inline __attribute__((always_inline)) __m256i load_pair(const std::uint8_t* lo,
                                                        const std::uint8_t* hi) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1);
}

// Loads 16-byte quarters of two lanes (i and i + 4) into one register, so that a 4 x 4 transpose
// inside each 128-bit half gives word 4q + m of lanes 0..3 and 4..7.
inline __attribute__((always_inline)) void load_transpose(const std::uint8_t* const p[8],
                                                          __m256i (&w)[16]) {
    for (int q = 0; q < 4; ++q) {
        __m256i r[4];
        for (int i = 0; i < 4; ++i) r[i] = byte_swap(load_pair(p[i] + 16 * q, p[i + 4] + 16 * q));
        const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
        const __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
        const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
        const __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
        w[4 * q + 0] = _mm256_unpacklo_epi64(t0, t2);
        w[4 * q + 1] = _mm256_unpackhi_epi64(t0, t2);
        w[4 * q + 2] = _mm256_unpacklo_epi64(t1, t3);
        w[4 * q + 3] = _mm256_unpackhi_epi64(t1, t3);
    }
}

}  // namespace
}  // namespace corvanex::sha256
