// 8-lane SHA-256 with AVX2: one message per 32-bit lane of a ymm register. AVX2 has no vector
// rotate, so each rotation is two shifts and an OR; Maj reuses the a ^ b of the round before.
//
// This file is compiled with AVX2 flags; it is called only after the CPU check. It must not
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
#define X8_INLINE inline __attribute__((always_inline))

X8_INLINE V add(V a, V b) {
    return _mm256_add_epi32(a, b);
}
X8_INLINE V xor2(V a, V b) {
    return _mm256_xor_si256(a, b);
}
template <int N>
X8_INLINE V rotr(V x) {
    return _mm256_or_si256(_mm256_srli_epi32(x, N), _mm256_slli_epi32(x, 32 - N));
}
X8_INLINE V big_sigma0(V x) {
    return xor2(xor2(rotr<2>(x), rotr<13>(x)), rotr<22>(x));
}
X8_INLINE V big_sigma1(V x) {
    return xor2(xor2(rotr<6>(x), rotr<11>(x)), rotr<25>(x));
}
X8_INLINE V small_sigma0(V x) {
    return xor2(xor2(rotr<7>(x), rotr<18>(x)), _mm256_srli_epi32(x, 3));
}
X8_INLINE V small_sigma1(V x) {
    return xor2(xor2(rotr<17>(x), rotr<19>(x)), _mm256_srli_epi32(x, 10));
}
X8_INLINE V ch(V e, V f, V g) {
    return xor2(_mm256_and_si256(xor2(f, g), e), g);
}

// Round I of a group of 16; the working variables rotate through s[] (a is s[(8 - I) % 8]).
// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), and b ^ c is the a ^ b of the previous round, kept in bc.
template <int I, bool Expand>
X8_INLINE void round(V (&s)[8], V& bc, V (&w)[16], const std::uint32_t* k) {
    if constexpr (Expand) {
        w[I] = add(add(w[I], small_sigma0(w[(I + 1) & 15])),
                   add(w[(I + 9) & 15], small_sigma1(w[(I + 14) & 15])));
    }
    constexpr int A = (8 - I % 8) & 7;
    V& a = s[A];
    V& b = s[(A + 1) & 7];
    V& d = s[(A + 3) & 7];
    V& e = s[(A + 4) & 7];
    V& f = s[(A + 5) & 7];
    V& g = s[(A + 6) & 7];
    V& h = s[(A + 7) & 7];
    // Grouped so that e and a wait for one addition after their last sigma: vector operations
    // take two cycles on Zen-class cores.
    const V hk = add(h, add(w[I], _mm256_set1_epi32(static_cast<int>(k[I]))));
    const V dhk = add(d, hk);
    const V c1 = ch(e, f, g);
    const V s1 = big_sigma1(e);
    const V ab = xor2(a, b);
    const V maj = xor2(_mm256_and_si256(ab, bc), b);
    bc = ab;
    d = add(add(dhk, c1), s1);
    const V t1 = add(add(hk, c1), s1);
    h = add(add(t1, maj), big_sigma0(a));
}

template <bool Expand, int... I>
X8_INLINE void sixteen_rounds(V (&s)[8], V& bc, V (&w)[16], const std::uint32_t* k,
                              std::integer_sequence<int, I...>) {
    (round<I, Expand>(s, bc, w, k), ...);
}

X8_INLINE void compress_block(V (&state)[8], V (&w)[16]) {
    V s[8];
    for (int i = 0; i < 8; ++i) s[i] = state[i];
    V bc = xor2(s[1], s[2]);
    constexpr auto seq = std::make_integer_sequence<int, 16>{};
    const std::uint32_t* k = round_constants;
    sixteen_rounds<false>(s, bc, w, k, seq);
    // The rounds with message expansion run as a loop: unrolled, the block is more code than
    // the front end delivers as fast as the vector units run it.
#pragma GCC unroll 1
    for (int r = 1; r < 4; ++r) sixteen_rounds<true>(s, bc, w, k + 16 * r, seq);
    for (int i = 0; i < 8; ++i) state[i] = add(state[i], s[i]);
}

struct LoadTranspose {
    static X8_INLINE void load(const std::uint8_t* const p[8], V (&w)[16]) { load_transpose(p, w); }
};

// Gathers word j of every lane with two 4-element gathers on 64-bit offsets from lane 0.
struct LoadGather {
    static X8_INLINE void load(const std::uint8_t* const p[8], V (&w)[16]) {
        const auto base = reinterpret_cast<std::uintptr_t>(p[0]);
        auto off = [&](int i) {
            return static_cast<long long>(reinterpret_cast<std::uintptr_t>(p[i]) - base);
        };
        const V lo = _mm256_set_epi64x(off(3), off(2), off(1), 0);
        const V hi = _mm256_set_epi64x(off(7), off(6), off(5), off(4));
        for (int j = 0; j < 16; ++j) {
            const int* at = reinterpret_cast<const int*>(p[0] + 4 * j);
            const __m128i a = _mm256_i64gather_epi32(at, lo, 1);
            const __m128i b = _mm256_i64gather_epi32(at, hi, 1);
            w[j] = byte_swap(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1));
        }
    }
};

// As in the 16-lane kernel, where 4 to 32 blocks ahead all gained about 15 % on a Xeon.
constexpr std::size_t prefetch_distance = 8 * block_size;

template <class Load>
void compress_lanes(Lanes<8>& lanes, std::size_t nblocks) {
    V state[8];
    for (int i = 0; i < 8; ++i)
        state[i] = _mm256_load_si256(reinterpret_cast<const V*>(lanes.h[i]));
    const std::uint8_t* p[8];
    for (int i = 0; i < 8; ++i) p[i] = lanes.ptr[i];
    for (std::size_t n = 0; n < nblocks; ++n) {
        // 8 separate streams: the hardware prefetcher alone leaves most block loads missing L1.
        for (int i = 0; i < 8; ++i)
            _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p[i]) +
                                                       prefetch_distance),
                         _MM_HINT_T0);
        V w[16];
        Load::load(p, w);
        for (int i = 0; i < 8; ++i) p[i] += lanes.step[i];
        compress_block(state, w);
    }
    for (int i = 0; i < 8; ++i) _mm256_store_si256(reinterpret_cast<V*>(lanes.h[i]), state[i]);
    for (int i = 0; i < 8; ++i) lanes.ptr[i] = p[i];
}

}  // namespace

void compress_x8_avx2(Lanes<8>& lanes, std::size_t nblocks) {
    compress_lanes<LoadTranspose>(lanes, nblocks);
}

void compress_x8_avx2_gather(Lanes<8>& lanes, std::size_t nblocks) {
    compress_lanes<LoadGather>(lanes, nblocks);
}

}  // namespace corvanex::sha256
