// The row-structured sort with AVX2 kernels: 32 columns per compare.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "suffix/column_sort_impl.hpp"

namespace corvanex::suffix {
namespace {

// 32 bits as 32 bytes, 0xFF for a 1.
inline __m256i expand_bits(std::uint32_t bits) {
    const __m256i spread = _mm256_shuffle_epi8(
        _mm256_set1_epi32(static_cast<int>(bits)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                         3, 3, 3, 3, 3, 3, 3));
    const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, select), select);
}

inline __m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

struct Avx2Kernels {
    static void scan_row(const std::uint8_t* row, bool has_up, const std::uint64_t below_head[4],
                         const std::uint8_t* below_size, std::uint64_t head[4],
                         std::uint8_t* size) {
        const std::uint8_t* const up = row - kRowBytes;
        const __m256i one = _mm256_set1_epi8(1);
        for (std::uint32_t k = 0; k < 8; ++k) {
            const std::uint32_t c = 32 * k;
            std::uint32_t linked = 0;
            if (has_up) {
                const __m256i e0 = _mm256_cmpeq_epi8(load(up + c), load(row + c));
                const __m256i e1 = _mm256_cmpeq_epi8(load(up + c + 1), load(row + c + 1));
                const __m256i e2 = _mm256_cmpeq_epi8(load(up + c + 2), load(row + c + 2));
                linked = static_cast<std::uint32_t>(
                    _mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(e0, e1), e2)));
            }
            const std::uint64_t shift = 32 * (k % 2);
            if (k % 2 == 0) head[k / 2] = 0;
            head[k / 2] |= std::uint64_t{~linked} << shift;
            const std::uint32_t below =
                ~static_cast<std::uint32_t>(below_head[k / 2] >> shift);
            const __m256i s = _mm256_and_si256(load(below_size + c), expand_bits(below));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(size + c), _mm256_adds_epu8(s, one));
        }
    }

    static std::uint32_t common_prefix(const std::uint8_t* a, const std::uint8_t* b,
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
};

}  // namespace

bool column_sort_avx2(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa,
                      const ColumnScratch& scratch) {
    return ColumnSort<Avx2Kernels>(text, n, sa, scratch).run();
}

}  // namespace corvanex::suffix
