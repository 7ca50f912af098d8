#pragma once
// Pieces of the row-structured sort that the AVX2 and AVX-512 variants write the same way on
// 256-bit registers. Included by each variant's file, compiled with that variant's flags (AVX2 at
// least); everything here is file-local.

#include <immintrin.h>

#include <cstdint>

#include "suffix/head_item.hpp"

namespace corvanex::suffix {
namespace {

inline __m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// to[j] = p + rows[j] for j < m, in whole vectors: the entries written past m are overwritten by
// the next block. Masked stores would be much slower. Two vectors go out whatever m is: one in
// ten clusters has 9 to 16 members, and a loop's exit after one or two vectors was mispredicted
// each time.
inline void place_members_ymm(std::int32_t* to, const std::uint32_t* rows, std::uint32_t m,
                              std::uint32_t p) {
    const __m256i base = _mm256_set1_epi32(static_cast<int>(p));
    for (std::uint32_t j = 0;;) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + j));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + j + 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + j), _mm256_add_epi32(v, base));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + j + 8), _mm256_add_epi32(w, base));
        j += 16;
        if (j >= m) [[likely]]
            break;
    }
}

// Lanes j < m of v to to[j], with nothing written past m (m <= 8).
inline void store_first(std::int32_t* to, __m256i v, std::uint32_t m) {
#ifdef __AVX512VL__
    _mm256_mask_storeu_epi32(to, static_cast<__mmask8>(_bzhi_u32(0xFF, m)), v);
#else
    const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(m)),
                                            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(to), keep, v);
#endif
}

// to[j] = p + rows[j] for j < m, with nothing written past m. Two masked stores cover up to 16
// entries, with no branch on m there.
inline void place_tail_ymm(std::int32_t* to, const std::uint32_t* rows, std::uint32_t m,
                           std::uint32_t p) {
    const __m256i base = _mm256_set1_epi32(static_cast<int>(p));
    for (; m > 16; m -= 16, rows += 16, to += 16) [[unlikely]] {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows));
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + 8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_add_epi32(v, base));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8), _mm256_add_epi32(w, base));
        }
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + 8));
    store_first(to, _mm256_add_epi32(v, base), m < 8 ? m : 8);
    store_first(to + 8, _mm256_add_epi32(w, base), m > 8 ? m - 8 : 0);
}

// The first 16 entries of place_members_ymm, with rows[0 .. 8) already loaded as `first`.
inline void place_sixteen_ymm(std::int32_t* to, const std::uint32_t* rows, std::uint32_t p,
                              __m256i first) {
    const __m256i base = _mm256_set1_epi32(static_cast<int>(p));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_add_epi32(first, base));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8), _mm256_add_epi32(w, base));
}

// Lane j of v moved to lane j + shift, zeros below.
template <int Shift>
inline __m256i lanes_up(__m256i v) {
    static_assert(Shift > 0 && Shift < 8);
#ifdef __AVX512VL__
    // One instruction: the lanes of (v, zeros) from lane 8 - Shift on.
    return _mm256_alignr_epi32(v, _mm256_setzero_si256(), 8 - Shift);
#else
    const __m256i idx =
        _mm256_setr_epi32((0 - Shift) & 7, (1 - Shift) & 7, (2 - Shift) & 7, (3 - Shift) & 7,
                          (4 - Shift) & 7, (5 - Shift) & 7, (6 - Shift) & 7, (7 - Shift) & 7);
    const __m256i keep =
        _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(Shift - 1));
    return _mm256_and_si256(_mm256_permutevar8x32_epi32(v, idx), keep);
#endif
}

// Where the blocks of eight heads with these sizes end, counted from `at`: an inclusive prefix
// sum. False when sa[0 .. n) has no room for them, a block of m members getting m rounded up to
// 16 entries written; bounded by the greatest sizes first, so that nothing waits for the sum
// unless the array is nearly written.
inline bool block_ends(__m256i size, std::uint32_t at, std::uint32_t n, __m256i& end) {
    end = size;
    end = _mm256_add_epi32(end, lanes_up<1>(end));
    end = _mm256_add_epi32(end, lanes_up<2>(end));
    end = _mm256_add_epi32(end, lanes_up<4>(end));
    if (at + 8 * kSizeLimit + 16 > n) [[unlikely]] {
        const auto total = static_cast<std::uint32_t>(_mm256_extract_epi32(end, 7));
        if (at + total + 16 > n) return false;
    }
    return true;
}

// The blocks of the eight heads items[0 .. 8), from sa[at] on, as place_members would write them
// one after the other, but only up to 16 entries each, unless sa[0 .. n) has no room for the
// stores past the last block; at is moved past them, their starts go to starts[], bit j of
// flags tells whether head j has the key of head j - 1 (items[-1] included) and bit 8 + j
// whether its block is longer than 16 (and left for the caller to finish). The fields of all
// eight come out of the packed heads together, and the blocks' starts from a prefix sum of their
// sizes, so that each block costs little more than its loads and stores.
inline bool place_eight_ymm(std::int32_t* sa, const std::uint32_t* rows, const std::uint64_t* items,
                            std::uint32_t n, std::uint32_t& at, std::uint32_t& flags,
                            std::uint32_t* starts) {
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i a = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(items)), split);
    const __m256i b = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(items + 4)), split);
    const __m256i lo = _mm256_permute2x128_si256(a, b, 0x20);  // bits 0-31 of the eight
    const __m256i hi = _mm256_permute2x128_si256(a, b, 0x31);  // bits 32-63
    const __m256i size =
        _mm256_and_si256(_mm256_srli_epi32(lo, kSizeShift), _mm256_set1_epi32(0xFF));
    __m256i end;
    if (!block_ends(size, at, n, end)) return false;
    const __m256i key = _mm256_srli_epi32(hi, kKeyShift - 32);
    // Lane j against lane j - 1; lane 0 against items[-1].
    const __m256i before =
        _mm256_permutevar8x32_epi32(key, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
    const auto tied = (static_cast<std::uint32_t>(_mm256_movemask_ps(
                           _mm256_castsi256_ps(_mm256_cmpeq_epi32(key, before)))) &
                       0xFEu) |
                      static_cast<std::uint32_t>(((items[0] ^ items[-1]) >> kKeyShift) == 0);
    const auto big = static_cast<std::uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(size, _mm256_set1_epi32(16)))));
    flags = tied | big << 8;
    const __m256i pos = _mm256_or_si256(
        _mm256_srli_epi32(lo, kPosShift),
        _mm256_slli_epi32(_mm256_and_si256(hi, _mm256_set1_epi32((1 << (kPosShift + 17 - 32)) - 1)),
                          32 - kPosShift));
    const __m256i start =
        _mm256_add_epi32(_mm256_sub_epi32(end, size), _mm256_set1_epi32(static_cast<int>(at)));
    alignas(32) std::uint32_t f[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(starts), start);
    _mm256_store_si256(reinterpret_cast<__m256i*>(f), pos);
    // Each block reads its position back from memory, as a broadcast from memory: the compiler
    // would otherwise take the positions out of the vector by extracts and shuffles, all on the
    // one port that also does this function's permutes. The chains come from the packed heads: read
    // back from a stored vector, they came late, and the loads of the rows waited for them.
    asm volatile("" : : "r"(f), "r"(starts) : "memory");
    // In order: each block's stores past its end are overwritten by the next one. Which blocks
    // are longer than 16 follows no pattern: a branch on it was mispredicted each time.
    // The first rows of all eight are loaded before any block is stored, so that no load waits
    // behind a store to an address that only looks the same to the processor.
    __m256i first[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
        first[j] =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + item_chain(items[j])));
    // The blocks' addresses from the sizes one by one, straight from the packed heads: read
    // back from the vector of starts, they came late, and the stores waited for them.
    std::uint32_t to = at;
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        place_sixteen_ymm(sa + to, rows + item_chain(items[j]), f[j], first[j]);
        to += item_size(items[j]);
    }
    at = to;
    return true;
}

// The common prefix of the byte strings at a and b, at most limit; reads whole vectors, up to 31
// bytes past the limit.
inline std::uint32_t common_prefix_ymm(const std::uint8_t* a, const std::uint8_t* b,
                                       std::uint32_t limit) {
    for (std::uint32_t i = 0; i < limit; i += 32) {
        const std::uint32_t differ = ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(load(a + i), load(b + i))));
        if (differ != 0) {
            const std::uint32_t d = i + static_cast<std::uint32_t>(__builtin_ctz(differ));
            return d < limit ? d : limit;
        }
    }
    return limit;
}

// rank[i] = the number of j < m with w[j] < w[i], for i < m; w[] is padded with ~0 up to a
// multiple of four. Four words at a time are counted against all of them: one signed compare
// (with the top bits flipped) and one subtraction per word and vector.
inline void rank_words_ymm(const std::uint64_t* w, std::uint32_t m, std::uint32_t* rank) {
    const __m256i flip = _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{1} << 63));
    const std::uint32_t vectors = (m + 3) / 4;
    for (std::uint32_t i = 0; i < m; i += 4) {
        const __m256i x =
            _mm256_xor_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(w + i)), flip);
        const __m256i x0 = _mm256_permute4x64_epi64(x, 0x00);
        const __m256i x1 = _mm256_permute4x64_epi64(x, 0x55);
        const __m256i x2 = _mm256_permute4x64_epi64(x, 0xAA);
        const __m256i x3 = _mm256_permute4x64_epi64(x, 0xFF);
        __m256i c0 = _mm256_setzero_si256(), c1 = c0, c2 = c0, c3 = c0;
        for (std::uint32_t j = 0; j < vectors; ++j) {
            const __m256i y = _mm256_xor_si256(
                _mm256_load_si256(reinterpret_cast<const __m256i*>(w + 4 * j)), flip);
            // -1 in each lane whose word is less.
            c0 = _mm256_sub_epi64(c0, _mm256_cmpgt_epi64(x0, y));
            c1 = _mm256_sub_epi64(c1, _mm256_cmpgt_epi64(x1, y));
            c2 = _mm256_sub_epi64(c2, _mm256_cmpgt_epi64(x2, y));
            c3 = _mm256_sub_epi64(c3, _mm256_cmpgt_epi64(x3, y));
        }
        // The four counts of each, summed: lanes of (c0, c1) and (c2, c3) pairwise, then halves.
        const __m256i s01 =
            _mm256_add_epi64(_mm256_unpacklo_epi64(c0, c1), _mm256_unpackhi_epi64(c0, c1));
        const __m256i s23 =
            _mm256_add_epi64(_mm256_unpacklo_epi64(c2, c3), _mm256_unpackhi_epi64(c2, c3));
        const __m256i s = _mm256_add_epi64(_mm256_permute2x128_si256(s01, s23, 0x20),
                                           _mm256_permute2x128_si256(s01, s23, 0x31));
        // s holds the counts of words i .. i + 3 in its four 64-bit lanes.
        alignas(32) std::uint64_t r[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(r), s);
        for (std::uint32_t k = 0; k < 4 && i + k < m; ++k)
            rank[i + k] = static_cast<std::uint32_t>(r[k]);
    }
}

// digit_starts, eight counts of each digit at a time: the sums within each vector in three
// shifted adds, the running totals carried in a vector of their own, which adds one step per
// vector to the chain of dependencies.
inline void digit_starts_ymm(std::uint32_t* counts, std::uint32_t digits) {
    const __m256i last = _mm256_set1_epi32(7);
    // The sums up to lane j of the counts in v, lane j included.
    auto inclusive = [](__m256i v) {
        v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
        v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
        // The low half's total added to the high half.
        return _mm256_add_epi32(v,
                                _mm256_permute2x128_si256(_mm256_shuffle_epi32(v, 0xFF), v, 0x08));
    };
    __m256i carry_low = _mm256_setzero_si256(), carry_high = carry_low;
    for (std::uint32_t d = 0; d < digits; d += 8) {
        auto* const low = reinterpret_cast<__m256i*>(counts + d);
        auto* const high = reinterpret_cast<__m256i*>(counts + digits + d);
        const __m256i a = _mm256_loadu_si256(low), b = _mm256_loadu_si256(high);
        const __m256i sum_a = inclusive(a), sum_b = inclusive(b);
        _mm256_storeu_si256(low, _mm256_add_epi32(_mm256_sub_epi32(sum_a, a), carry_low));
        _mm256_storeu_si256(high, _mm256_add_epi32(_mm256_sub_epi32(sum_b, b), carry_high));
        carry_low = _mm256_add_epi32(carry_low, _mm256_permutevar8x32_epi32(sum_a, last));
        carry_high = _mm256_add_epi32(carry_high, _mm256_permutevar8x32_epi32(sum_b, last));
    }
}

// The kernels that both 256-bit variants take as they are.
struct YmmKernels {
    static bool place_eight(std::int32_t* sa, const std::uint32_t* rows, const std::uint64_t* items,
                            std::uint32_t n, std::uint32_t& at, std::uint32_t& flags,
                            std::uint32_t* starts) {
        return place_eight_ymm(sa, rows, items, n, at, flags, starts);
    }
    static void place_tail(std::int32_t* to, const std::uint32_t* rows, std::uint32_t m,
                           std::uint32_t p) {
        place_tail_ymm(to, rows, m, p);
    }
    static void place_members(std::int32_t* to, const std::uint32_t* rows, std::uint32_t m,
                              std::uint32_t p) {
        place_members_ymm(to, rows, m, p);
    }
    static std::uint32_t common_prefix(const std::uint8_t* a, const std::uint8_t* b,
                                       std::uint32_t limit) {
        return common_prefix_ymm(a, b, limit);
    }
    static void rank_words(const std::uint64_t* w, std::uint32_t m, std::uint32_t* rank) {
        rank_words_ymm(w, m, rank);
    }
    static bool place_singles(const std::uint64_t* items, std::uint32_t count,
                              const std::uint8_t* text, std::uint32_t n, std::int32_t* to) {
        return place_singles_scalar(items, count, text, n, to);
    }
    static void digit_starts(std::uint32_t* counts, std::uint32_t digits) {
        digit_starts_ymm(counts, digits);
    }
};

}  // namespace
}  // namespace corvanex::suffix
