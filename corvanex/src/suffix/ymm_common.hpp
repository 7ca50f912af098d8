#pragma once
// Pieces of the row-structured sort that the AVX2 and AVX-512 variants write the same way on
// 256-bit registers. Included by each variant's file, compiled with that variant's flags (AVX2 at
// least); everything here is file-local.

#include <immintrin.h>

#include <cstdint>

namespace corvanex::suffix {
namespace {

inline __m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The entries of eight columns base, base - 1, ..., base - 7 of a row, in that order, from the
// 16 bytes at row + base - 7 and the 8 sizes at size + base - 7: key bytes in the upper three
// bytes of each lane, the size in the lowest.
inline __m256i entries8(const std::uint8_t* row, const std::uint8_t* size, std::uint32_t base) {
    const __m256i bytes = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base - 7)));
    // Lane j takes bytes 9 - j, 8 - j and 7 - j into its bytes 1, 2 and 3.
    const __m256i keys = _mm256_shuffle_epi8(
        bytes, _mm256_setr_epi8(-1, 9, 8, 7, -1, 8, 7, 6, -1, 7, 6, 5, -1, 6, 5, 4,  //
                                -1, 5, 4, 3, -1, 4, 3, 2, -1, 3, 2, 1, -1, 2, 1, 0));
    const __m256i sizes = _mm256_permutevar8x32_epi32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(size + base - 7))),
        _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    return _mm256_or_si256(keys, sizes);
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
        if (j >= m) [[likely]] break;
    }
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

// The kernels that both 256-bit variants take as they are.
struct YmmKernels {
    static void place_members(std::int32_t* to, const std::uint32_t* rows, std::uint32_t m,
                              std::uint32_t p) {
        place_members_ymm(to, rows, m, p);
    }
    static std::uint32_t common_prefix(const std::uint8_t* a, const std::uint8_t* b,
                                       std::uint32_t limit) {
        return common_prefix_ymm(a, b, limit);
    }
};

}  // namespace
}  // namespace corvanex::suffix
