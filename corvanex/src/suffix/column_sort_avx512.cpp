// The row-structured sort with AVX-512 (F, BW) kernels: 64 columns per compare, masks in k
// registers.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "suffix/column_sort_impl.hpp"

namespace corvanex::suffix {
namespace {

inline __m512i load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

struct Avx512Kernels {
    static void scan_row(const std::uint8_t* row, bool has_up, const std::uint64_t below_head[4],
                         const std::uint8_t* below_size, std::uint64_t head[4],
                         std::uint8_t* size) {
        const std::uint8_t* const up = row - kRowBytes;
        const __m512i one = _mm512_set1_epi8(1);
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint32_t c = 64 * k;
            __mmask64 linked = 0;
            if (has_up) {
                linked = _mm512_cmpeq_epi8_mask(load(up + c), load(row + c)) &
                         _mm512_cmpeq_epi8_mask(load(up + c + 1), load(row + c + 1)) &
                         _mm512_cmpeq_epi8_mask(load(up + c + 2), load(row + c + 2));
            }
            head[k] = ~static_cast<std::uint64_t>(linked);
            const __m512i s = _mm512_maskz_mov_epi8(~below_head[k], load(below_size + c));
            _mm512_storeu_si512(size + c, _mm512_adds_epu8(s, one));
        }
    }

    static std::uint32_t common_prefix(const std::uint8_t* a, const std::uint8_t* b,
                                       std::uint32_t limit) {
        for (std::uint32_t i = 0; i < limit; i += 64) {
            const std::uint64_t differ = _mm512_cmpneq_epi8_mask(load(a + i), load(b + i));
            if (differ != 0) {
                const std::uint32_t d = i + static_cast<std::uint32_t>(__builtin_ctzll(differ));
                return d < limit ? d : limit;
            }
        }
        return limit;
    }
};

}  // namespace

bool column_sort_avx512(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa,
                        const ColumnScratch& scratch) {
    return ColumnSort<Avx512Kernels>(text, n, sa, scratch).run();
}

}  // namespace corvanex::suffix
