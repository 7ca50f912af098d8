// SHA-256 with AVX-512 on zmm registers: one message per 32-bit lane, in one group of 16 lanes or
// two groups side by side (32 lanes). Rotations are vprold, and Ch, Maj and every three-way XOR
// are one vpternlogd each. Two groups run each round of one next to the same round of the other:
// one group's rounds wait on each other (two cycles per vector operation on Zen 5), and the second
// group fills those waits; on Zen 5 it hashes 1.8 times as many bytes per second as one group.
//
// This file is compiled with AVX-512 flags; it is called only after the CPU check. It must not
// define or instantiate inline functions shared with other files (everything is file-local).

#include <immintrin.h>

#include <cstdint>
#include <utility>

#include "sha256/constants.hpp"
#include "sha256/lanes.hpp"

namespace corvanex::sha256 {
namespace {

using V = __m512i;
#define X16_INLINE inline __attribute__((always_inline))

X16_INLINE V add(V a, V b) {
    return _mm512_add_epi32(a, b);
}
X16_INLINE V xor3(V a, V b, V c) {
    return _mm512_ternarylogic_epi32(a, b, c, 0x96);
}
X16_INLINE V ch(V e, V f, V g) {
    return _mm512_ternarylogic_epi32(e, f, g, 0xCA);
}
X16_INLINE V maj(V a, V b, V c) {
    return _mm512_ternarylogic_epi32(a, b, c, 0xE8);
}
X16_INLINE V big_sigma0(V x) {
    return xor3(_mm512_ror_epi32(x, 2), _mm512_ror_epi32(x, 13), _mm512_ror_epi32(x, 22));
}
X16_INLINE V big_sigma1(V x) {
    return xor3(_mm512_ror_epi32(x, 6), _mm512_ror_epi32(x, 11), _mm512_ror_epi32(x, 25));
}
X16_INLINE V small_sigma0(V x) {
    return xor3(_mm512_ror_epi32(x, 7), _mm512_ror_epi32(x, 18), _mm512_srli_epi32(x, 3));
}
X16_INLINE V small_sigma1(V x) {
    return xor3(_mm512_ror_epi32(x, 17), _mm512_ror_epi32(x, 19), _mm512_srli_epi32(x, 10));
}

// Round I of a group of 16 rounds in each of G groups. The eight working variables rotate through
// s[] instead of moving: in round I, variable a is s[(8 - I) % 8], b the next one and so on.
// The additions are grouped so that e and a each wait for one addition after their last sigma.
template <int I, bool Expand, int G>
X16_INLINE void round(V (&state)[G][8], V (&words)[G][16], const std::uint32_t* k) {
    constexpr int A = (8 - I % 8) & 7;
    const V kv = _mm512_set1_epi32(static_cast<int>(k[I]));
#pragma GCC unroll 1
    for (int group = 0; group < G; ++group) {
        V(&w)[16] = words[group];
        V(&s)[8] = state[group];
        if constexpr (Expand) {
            w[I] = add(add(w[I], small_sigma0(w[(I + 1) & 15])),
                       add(w[(I + 9) & 15], small_sigma1(w[(I + 14) & 15])));
        }
        V& a = s[A];
        V& b = s[(A + 1) & 7];
        V& c = s[(A + 2) & 7];
        V& d = s[(A + 3) & 7];
        V& e = s[(A + 4) & 7];
        V& f = s[(A + 5) & 7];
        V& g = s[(A + 6) & 7];
        V& h = s[(A + 7) & 7];
        if constexpr (G == 1) {
            const V hk = add(h, add(w[I], kv));
            const V dhk = add(d, hk);
            const V c1 = ch(e, f, g);
            const V s1 = big_sigma1(e);
            const V u = add(hk, c1);
            d = add(add(dhk, c1), s1);
            const V t1 = add(u, s1);
            h = add(add(t1, maj(a, b, c)), big_sigma0(a));
        } else {
            const V t1 = add(add(add(h, add(w[I], kv)), ch(e, f, g)), big_sigma1(e));
            d = add(d, t1);
            h = add(t1, add(big_sigma0(a), maj(a, b, c)));
        }
    }
}

template <bool Expand, int G, int... I>
X16_INLINE void sixteen_rounds(V (&s)[G][8], V (&w)[G][16], const std::uint32_t* k,
                               std::integer_sequence<int, I...>) {
    (round<I, Expand, G>(s, w, k), ...);
}

template <int G>
X16_INLINE void compress_block(V (&state)[G][8], V (&w)[G][16]) {
    V s[G][8];
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) s[g][i] = state[g][i];
    constexpr auto seq = std::make_integer_sequence<int, 16>{};
    const std::uint32_t* k = round_constants;
    sixteen_rounds<false, G>(s, w, k, seq);
    // The rounds with message expansion run as a loop: unrolled, the block is some 2,000
    // instructions of 6 to 7 bytes per group, and the front end, not the vector units, sets the
    // pace.
#pragma GCC unroll 1
    for (int r = 1; r < 4; ++r) sixteen_rounds<true, G>(s, w, k + 16 * r, seq);
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) state[g][i] = add(state[g][i], s[g][i]);
}

// Big-endian words within each 32-bit lane.
X16_INLINE V byte_swap(V x) {
    const V mask = _mm512_set4_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203);
    return _mm512_shuffle_epi8(x, mask);
}

// Transposes the 16 x 16 word matrix of one block per lane (r[i]: the block of lane i) so that
// w[j] holds word j of every lane: 32-bit then 64-bit interleaves inside 128-bit quarters, then
// two rounds of quarter shuffles.
X16_INLINE void transpose(const V (&r)[16], V (&w)[16]) {
    V t[16];
    for (int i = 0; i < 8; ++i) {
        t[2 * i] = _mm512_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm512_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
    }
    // u[4g + m], quarter q: word 4q + m of lanes 4g .. 4g + 3.
    V u[16];
    for (int g = 0; g < 4; ++g) {
        u[4 * g + 0] = _mm512_unpacklo_epi64(t[4 * g], t[4 * g + 2]);
        u[4 * g + 1] = _mm512_unpackhi_epi64(t[4 * g], t[4 * g + 2]);
        u[4 * g + 2] = _mm512_unpacklo_epi64(t[4 * g + 1], t[4 * g + 3]);
        u[4 * g + 3] = _mm512_unpackhi_epi64(t[4 * g + 1], t[4 * g + 3]);
    }
    for (int m = 0; m < 4; ++m) {
        const V v0 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0x44);
        const V v1 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0xEE);
        const V v2 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0x44);
        const V v3 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0xEE);
        w[m] = _mm512_shuffle_i32x4(v0, v2, 0x88);
        w[4 + m] = _mm512_shuffle_i32x4(v0, v2, 0xDD);
        w[8 + m] = _mm512_shuffle_i32x4(v1, v3, 0x88);
        w[12 + m] = _mm512_shuffle_i32x4(v1, v3, 0xDD);
    }
}

// Measured on a Xeon with 16 lanes of suffix arrays: 4 to 32 blocks ahead all gain about 15 %.
constexpr std::size_t prefetch_distance = 8 * block_size;

X16_INLINE void prefetch(const void* p, std::size_t ahead) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + ahead),
                 _MM_HINT_T0);
}

// Blocks of bytes: one 64-byte block per lane, loaded whole and transposed.
struct LoadTranspose {
    template <std::size_t L>
    static X16_INLINE void prefetch_next(const Lanes<L>& lanes, const std::uint8_t* const p[]) {
        for (std::size_t i = 0; i < L; ++i) prefetch(p[i], prefetch_distance);
    }
    static X16_INLINE void load(const std::uint8_t* const p[16], V (&w)[16]) {
        V r[16];
        for (int i = 0; i < 16; ++i) r[i] = byte_swap(_mm512_loadu_si512(p[i]));
        transpose(r, w);
    }
};

// Gathers word j of every lane with two 8-element gathers on 64-bit offsets from lane 0.
struct LoadGather {
    template <std::size_t L>
    static X16_INLINE void prefetch_next(const Lanes<L>& lanes, const std::uint8_t* const p[]) {
        LoadTranspose::prefetch_next(lanes, p);
    }
    static X16_INLINE void load(const std::uint8_t* const p[16], V (&w)[16]) {
        const auto base = reinterpret_cast<std::uintptr_t>(p[0]);
        auto off = [&](int i) {
            return static_cast<long long>(reinterpret_cast<std::uintptr_t>(p[i]) - base);
        };
        const V lo = _mm512_set_epi64(off(7), off(6), off(5), off(4), off(3), off(2), off(1), 0);
        const V hi =
            _mm512_set_epi64(off(15), off(14), off(13), off(12), off(11), off(10), off(9), off(8));
        for (int j = 0; j < 16; ++j) {
            const void* at = p[0] + 4 * j;
            const __m256i a = _mm512_i64gather_epi32(lo, at, 1);
            const __m256i b = _mm512_i64gather_epi32(hi, at, 1);
            w[j] = byte_swap(_mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1));
        }
    }
};

// G groups of 16 lanes over blocks of bytes.
template <class Load, int G>
void compress_lanes(Lanes<16 * G>& lanes, std::size_t nblocks) {
    constexpr int L = 16 * G;
    V state[G][8];
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) state[g][i] = _mm512_load_si512(&lanes.h[i][16 * g]);
    const std::uint8_t* p[L];
    for (int i = 0; i < L; ++i) p[i] = lanes.ptr[i];
    for (std::size_t n = 0; n < nblocks; ++n) {
        // Separate streams: the hardware prefetcher alone leaves most block loads missing L1.
        Load::prefetch_next(lanes, p);
        V w[G][16];
        for (int g = 0; g < G; ++g) Load::load(p + 16 * g, w[g]);
        for (int i = 0; i < L; ++i) p[i] += lanes.step[i];
        compress_block<G>(state, w);
    }
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) _mm512_store_si512(&lanes.h[i][16 * g], state[g][i]);
    for (int i = 0; i < L; ++i) lanes.ptr[i] = p[i];
}

// Blocks of packed words (see PackedLanes): each lane's 16 low halves widened, bit 16 set where
// the block's high bits say, then byte-swapped and transposed like whole blocks.
X16_INLINE void load_packed(const std::uint16_t* const low[16], const std::uint16_t* const high[16],
                            V (&w)[16]) {
    const V bit16 = _mm512_set1_epi32(0x10000);
    V r[16];
    for (int i = 0; i < 16; ++i) {
        const V x =
            _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(low[i])));
        r[i] = byte_swap(_mm512_mask_or_epi32(x, static_cast<__mmask16>(*high[i]), x, bit16));
    }
    transpose(r, w);
}

void compress_packed_lanes(PackedLanes<32>& lanes, std::size_t nblocks) {
    constexpr int G = 2;
    constexpr int L = 32;
    V state[G][8];
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) state[g][i] = _mm512_load_si512(&lanes.h[i][16 * g]);
    const std::uint16_t* low[L];
    const std::uint16_t* high[L];
    for (int i = 0; i < L; ++i) {
        low[i] = lanes.low[i];
        high[i] = lanes.high[i];
    }
    for (std::size_t n = 0; n < nblocks; ++n) {
        // A block is 32 bytes of low halves, so 16 blocks ahead is the same distance in bytes
        // as for whole blocks.
        for (int i = 0; i < L; ++i) {
            prefetch(low[i], prefetch_distance);
            prefetch(high[i], block_size);
        }
        V w[G][16];
        for (int g = 0; g < G; ++g) load_packed(low + 16 * g, high + 16 * g, w[g]);
        for (int i = 0; i < L; ++i) {
            low[i] += 16 * lanes.step[i];
            high[i] += lanes.step[i];
        }
        compress_block<G>(state, w);
    }
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) _mm512_store_si512(&lanes.h[i][16 * g], state[g][i]);
    for (int i = 0; i < L; ++i) {
        lanes.low[i] = low[i];
        lanes.high[i] = high[i];
    }
}

}  // namespace

void compress_x16_avx512(Lanes<16>& lanes, std::size_t nblocks) {
    compress_lanes<LoadTranspose, 1>(lanes, nblocks);
}

void compress_x16_avx512_gather(Lanes<16>& lanes, std::size_t nblocks) {
    compress_lanes<LoadGather, 1>(lanes, nblocks);
}

void compress_x32_avx512(Lanes<32>& lanes, std::size_t nblocks) {
    compress_lanes<LoadTranspose, 2>(lanes, nblocks);
}

void compress_x32_avx512_packed(PackedLanes<32>& lanes, std::size_t nblocks) {
    compress_packed_lanes(lanes, nblocks);
}

void pack_words_avx512(const std::int32_t* words, std::size_t n, std::uint16_t* low,
                       std::uint16_t* high) {
    const V bit16 = _mm512_set1_epi32(0x10000);
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const V x = _mm512_loadu_si512(words + k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + k), _mm512_cvtepi32_epi16(x));
        high[k / 16] = static_cast<std::uint16_t>(_mm512_test_epi32_mask(x, bit16));
    }
    if (k < n) {
        const auto rest = static_cast<__mmask16>((1u << (n - k)) - 1);
        const V x = _mm512_maskz_loadu_epi32(rest, words + k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + k), _mm512_cvtepi32_epi16(x));
        high[k / 16] = static_cast<std::uint16_t>(_mm512_test_epi32_mask(x, bit16));
    }
}

}  // namespace corvanex::sha256
