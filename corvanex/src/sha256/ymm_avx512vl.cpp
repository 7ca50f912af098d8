// 8- and 16-lane SHA-256 on 256-bit registers with the AVX-512VL forms: one message per 32-bit
// lane of a ymm register, rotations as vprold, Ch, Maj and every three-way XOR as one vpternlogd.
// The 16-lane kernel runs two groups of 8 lanes side by side, each round of one group next to
// the same round of the other.
//
// Nothing here touches a 512-bit register: code with 512-bit instructions in flight lowers the
// clock of the whole core and shuts one vector port, which slows the code that runs after the
// kernel as well. The file is built with a 256-bit preferred width, so the compiler keeps its own
// copies and loops to ymm as well.
//
// This file is compiled with AVX-512 flags; it is called only after the CPU check. It must not
// define or instantiate inline functions shared with other files (everything is file-local).

#include <immintrin.h>

#include <cstdint>
#include <utility>

#include "sha256/constants.hpp"
#include "sha256/lanes.hpp"
#include "sha256/ymm_transpose.hpp"

namespace corvanex::sha256 {
namespace {

using V = __m256i;
#define VL_INLINE inline __attribute__((always_inline))

VL_INLINE V add(V a, V b) {
    return _mm256_add_epi32(a, b);
}
VL_INLINE V xor3(V a, V b, V c) {
    return _mm256_ternarylogic_epi32(a, b, c, 0x96);
}
VL_INLINE V ch(V e, V f, V g) {
    return _mm256_ternarylogic_epi32(e, f, g, 0xCA);
}
VL_INLINE V maj(V a, V b, V c) {
    return _mm256_ternarylogic_epi32(a, b, c, 0xE8);
}
VL_INLINE V big_sigma0(V x) {
    return xor3(_mm256_ror_epi32(x, 2), _mm256_ror_epi32(x, 13), _mm256_ror_epi32(x, 22));
}
VL_INLINE V big_sigma1(V x) {
    return xor3(_mm256_ror_epi32(x, 6), _mm256_ror_epi32(x, 11), _mm256_ror_epi32(x, 25));
}
VL_INLINE V small_sigma0(V x) {
    return xor3(_mm256_ror_epi32(x, 7), _mm256_ror_epi32(x, 18), _mm256_srli_epi32(x, 3));
}
VL_INLINE V small_sigma1(V x) {
    return xor3(_mm256_ror_epi32(x, 17), _mm256_ror_epi32(x, 19), _mm256_srli_epi32(x, 10));
}

// Round I of a group of 16 in each of G groups. The working variables rotate through s[] instead
// of moving: in round I, variable a is s[(8 - I) % 8], b the next one and so on.
template <int I, bool Expand, int G>
VL_INLINE void round(V (&s)[G][8], V (&w)[G][16], const std::uint32_t* k) {
    constexpr int A = (8 - I % 8) & 7;
    const V kw = _mm256_set1_epi32(static_cast<int>(k[I]));
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g) {
        V(&x)[16] = w[g];
        if constexpr (Expand) {
            x[I] = add(add(x[I], small_sigma0(x[(I + 1) & 15])),
                       add(x[(I + 9) & 15], small_sigma1(x[(I + 14) & 15])));
        }
        V& a = s[g][A];
        V& b = s[g][(A + 1) & 7];
        V& c = s[g][(A + 2) & 7];
        V& d = s[g][(A + 3) & 7];
        V& e = s[g][(A + 4) & 7];
        V& f = s[g][(A + 5) & 7];
        V& gg = s[g][(A + 6) & 7];
        V& h = s[g][(A + 7) & 7];
        if constexpr (G == 1) {
            // One group waits on its own chains: grouped so that e and a wait for one addition
            // after their last sigma, as vector operations take two cycles on Zen-class cores.
            // Two groups fill each other's waits, and the extra additions would only cost.
            const V hk = add(h, add(x[I], kw));
            const V dhk = add(d, hk);
            const V c1 = ch(e, f, gg);
            const V s1 = big_sigma1(e);
            d = add(add(dhk, c1), s1);
            const V t1 = add(add(hk, c1), s1);
            h = add(add(t1, maj(a, b, c)), big_sigma0(a));
        } else {
            const V t1 = add(add(add(h, add(x[I], kw)), ch(e, f, gg)), big_sigma1(e));
            d = add(d, t1);
            h = add(t1, add(big_sigma0(a), maj(a, b, c)));
        }
    }
}

template <bool Expand, int G, int... I>
VL_INLINE void sixteen_rounds(V (&s)[G][8], V (&w)[G][16], const std::uint32_t* k,
                              std::integer_sequence<int, I...>) {
    (round<I, Expand, G>(s, w, k), ...);
}

template <int G>
VL_INLINE void compress_block(V (&state)[G][8], V (&w)[G][16]) {
    V s[G][8];
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) s[g][i] = state[g][i];
    constexpr auto seq = std::make_integer_sequence<int, 16>{};
    const std::uint32_t* k = round_constants;
    sixteen_rounds<false, G>(s, w, k, seq);
    // The three groups of rounds with message expansion run as a loop: unrolled, the block is
    // some 2,100 instructions of mostly 6 to 7 bytes, more than the decoded-instruction cache
    // holds, and in the pipeline the loop measured a little faster.
#pragma GCC unroll 1
    for (int r = 1; r < 4; ++r) sixteen_rounds<true, G>(s, w, k + 16 * r, seq);
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) state[g][i] = add(state[g][i], s[g][i]);
}

// As in the 16-lane zmm kernel, where 4 to 32 blocks ahead all gained about 15 % on a Xeon.
constexpr std::size_t prefetch_distance = 8 * block_size;

template <int G>
void compress_lanes(Lanes<8 * G>& lanes, std::size_t nblocks) {
    constexpr int L = 8 * G;
    V state[G][8];
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i)
            state[g][i] = _mm256_load_si256(reinterpret_cast<const V*>(&lanes.h[i][8 * g]));
    const std::uint8_t* p[L];
    for (int i = 0; i < L; ++i) p[i] = lanes.ptr[i];
    for (std::size_t n = 0; n < nblocks; ++n) {
        // Separate streams: the hardware prefetcher alone leaves most block loads missing L1.
        for (int i = 0; i < L; ++i)
            _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p[i]) +
                                                       prefetch_distance),
                         _MM_HINT_T0);
        V w[G][16];
        for (int g = 0; g < G; ++g) load_transpose(p + 8 * g, w[g]);
        for (int i = 0; i < L; ++i) p[i] += lanes.step[i];
        compress_block<G>(state, w);
    }
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i)
            _mm256_store_si256(reinterpret_cast<V*>(&lanes.h[i][8 * g]), state[g][i]);
    for (int i = 0; i < L; ++i) lanes.ptr[i] = p[i];
}

}  // namespace

void compress_x8_avx512vl(Lanes<8>& lanes, std::size_t nblocks) {
    compress_lanes<1>(lanes, nblocks);
}

void compress_x16_avx512vl(Lanes<16>& lanes, std::size_t nblocks) {
    compress_lanes<2>(lanes, nblocks);
}

}  // namespace corvanex::sha256
