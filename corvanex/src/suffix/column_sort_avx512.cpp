// The row-structured sort with AVX-512 (F, BW, VL) kernels: compares into mask registers and
// heads compacted by compress instructions. The vectors are 256 bits wide, which keeps processors
// that slow down for 512-bit work at full speed.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "suffix/column_sort_impl.hpp"
#include "suffix/ymm_common.hpp"

namespace corvanex::suffix {
namespace {

struct Avx512Kernels : YmmKernels {
    static bool scan_row(const std::uint8_t* row, bool has_up, const std::uint64_t below_head[4],
                         const std::uint8_t* below_size, std::uint64_t head[4],
                         std::uint8_t* size) {
        const std::uint8_t* const up = row - kRowBytes;
        const __m256i one = _mm256_set1_epi8(1);
        const __m256i full = _mm256_set1_epi8(static_cast<char>(0xFF));
        std::uint32_t saturated = 0;
        for (std::uint32_t k = 0; k < 8; ++k) {
            const std::uint32_t c = 32 * k;
            std::uint32_t linked = 0;
            if (has_up) {
                linked = _mm256_cmpeq_epi8_mask(load(up + c), load(row + c)) &
                         _mm256_cmpeq_epi8_mask(load(up + c + 1), load(row + c + 1)) &
                         _mm256_cmpeq_epi8_mask(load(up + c + 2), load(row + c + 2));
            }
            const std::uint32_t shift = 32 * (k % 2);
            if (k % 2 == 0) head[k / 2] = 0;
            head[k / 2] |= std::uint64_t{~linked} << shift;
            const auto below = static_cast<__mmask32>(~(below_head[k / 2] >> shift));
            const __m256i s =
                _mm256_adds_epu8(_mm256_maskz_mov_epi8(below, load(below_size + c)), one);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(size + c), s);
            saturated |= _mm256_cmpeq_epi8_mask(s, full);
        }
        return saturated != 0;
    }

    static std::uint32_t emit_heads(const std::uint8_t* row, std::uint32_t start,
                                    const std::uint64_t bits[4], const std::uint8_t* size,
                                    std::uint32_t* pos, std::uint32_t* entry) {
        const __m256i down = _mm256_setr_epi32(0, -1, -2, -3, -4, -5, -6, -7);
        std::uint32_t count = 0;
        for (int k = 3; k >= 0; --k) {
            const std::uint64_t rev = reverse_bits(bits[k]);
            for (std::uint32_t q = 0; q < 8; ++q) {
                const auto m = static_cast<__mmask8>(rev >> (8 * q));
                if (m == 0) continue;
                const std::uint32_t base = 64 * static_cast<std::uint32_t>(k) + 63 - 8 * q;
                const __m256i p = _mm256_add_epi32(
                    _mm256_set1_epi32(static_cast<int>(start + base)), down);
                // Compressing in registers and storing whole vectors is much faster than
                // compressing stores.
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(pos + count),
                                    _mm256_maskz_compress_epi32(m, p));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(entry + count),
                                    _mm256_maskz_compress_epi32(m, entries8(row, size, base)));
                count += static_cast<std::uint32_t>(__builtin_popcount(m));
            }
        }
        return count;
    }

    // Eight heads per step: each one's left neighbour in the vector is the head before it.
    static std::uint32_t link_heads(const std::uint32_t* pos, const std::uint32_t* entry,
                                    std::uint32_t count, std::uint64_t* items, Chain& chain) {
        const __m256i one = _mm256_set1_epi32(1);
        const __m256i byte = _mm256_set1_epi32(0xFF);
        __m256i right_pos = _mm256_set1_epi32(static_cast<int>(chain.pos));
        __m256i right_size = _mm256_set1_epi32(static_cast<int>(chain.size));
        std::uint32_t right_root = chain.root;
        std::uint32_t j = 0;
        for (; j < count; j += 8) {
            const std::uint32_t left = count - j;
            const auto valid = static_cast<__mmask8>(left >= 8 ? 0xFF : (1u << left) - 1);
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pos + j));
            const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entry + j));
            const __m256i m = _mm256_and_si256(e, byte);
            // Lane i's neighbour: lane i - 1, or the last head of the step before.
            const __m256i before_pos = _mm256_alignr_epi32(p, right_pos, 7);
            const __m256i before_size = _mm256_alignr_epi32(m, right_size, 7);
            const __mmask8 same = _mm256_cmpeq_epi32_mask(before_pos, _mm256_add_epi32(p, one)) &
                                  _mm256_cmpeq_epi32_mask(before_size, m);
            const __mmask8 multi = _mm256_cmpgt_epi32_mask(m, one);
            if ((multi & ~same & valid) != 0) break;
            // Only the lanes up to the first that is not linked continue the chain coming in;
            // after that every chain is that of single heads.
            const auto carried = static_cast<__mmask8>((same ^ (same + 1u)) >> 1);
            const __m256i root =
                _mm256_maskz_mov_epi32(carried, _mm256_set1_epi32(static_cast<int>(right_root)));
            const __m256i lo = _mm256_or_si256(
                _mm256_or_si256(_mm256_slli_epi32(p, kPosShift), _mm256_slli_epi32(m, kSizeShift)),
                root);
            const __m256i hi = _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(e, 8), 8),
                                               _mm256_srli_epi32(p, 32 - kPosShift));
            const __m256i a = _mm256_unpacklo_epi32(lo, hi);  // items 0, 1, 4, 5
            const __m256i b = _mm256_unpackhi_epi32(lo, hi);  // items 2, 3, 6, 7
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(items + j),
                                _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(items + j + 4),
                                _mm256_permute2x128_si256(a, b, 0x31));
            const __m256i last = _mm256_set1_epi32(static_cast<int>((left >= 8 ? 8 : left) - 1));
            right_pos = _mm256_permutexvar_epi32(last, p);
            right_size = _mm256_permutexvar_epi32(last, m);
            right_root = static_cast<std::uint32_t>(
                _mm256_cvtsi256_si32(_mm256_permutexvar_epi32(last, root)));
        }
        chain.pos = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(right_pos));
        chain.size = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(right_size));
        chain.root = right_root;
        return j < count ? j : count;
    }
};

}  // namespace

bool column_sort_avx512(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa,
                        const ColumnScratch& scratch) {
    return ColumnSort<Avx512Kernels>(text, n, sa, scratch).run();
}

}  // namespace corvanex::suffix
