// The row-structured sort with AVX2 kernels: 32 columns per compare, and heads compacted eight
// at a time through a permutation table.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "suffix/column_sort_impl.hpp"
#include "suffix/ymm_common.hpp"

namespace corvanex::suffix {
namespace {

// The entries of eight columns base, base - 1, ..., base - 7 of a row, in that order, from the
// 16 bytes at row + base - 7 and the 8 sizes at size + base - 7: key bytes in the upper three
// bytes of each lane, the size in the lowest.
inline __m256i entries8(const std::uint8_t* row, const std::uint8_t* size, std::uint32_t base) {
    // The byte shuffle works inside each 128-bit half, so both halves need the same 16 bytes. Ten
    // of them are used: the eight columns and the two bytes after column base that complete its
    // key. With base 255 the load reaches 8 bytes past the row.
    const __m256i bytes = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base - 7)));
    // Lane j takes bytes 9 - j, 8 - j and 7 - j into its bytes 1, 2 and 3.
    const __m256i keys = _mm256_shuffle_epi8(
        bytes, _mm256_setr_epi8(-1, 9, 8, 7, -1, 8, 7, 6, -1, 7, 6, 5, -1, 6, 5, 4,  //
                                -1, 5, 4, 3, -1, 4, 3, 2, -1, 3, 2, 1, -1, 2, 1, 0));
    // Widening leaves column base - 7 in lane 0; the permute reverses the lanes to match the keys.
    const __m256i sizes = _mm256_permutevar8x32_epi32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(size + base - 7))),
        _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    // A key's first byte is the highest of its lane, so entries compared as unsigned numbers
    // follow text order, and the size matters only between equal keys.
    return _mm256_or_si256(keys, sizes);
}

// 32 bits as 32 bytes, 0xFF for a 1.
inline __m256i expand_bits(std::uint32_t bits) {
    // Byte i receives byte i / 8 of bits. All four bytes are repeated in both halves, which lets
    // the upper half pick bytes 2 and 3.
    const __m256i spread =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                            _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                             2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    // Comparing with select instead of zero gives 0xFF for a set bit: for bits = 0x100, byte 8
    // holds 0x01, equal to its select byte, and becomes 0xFF.
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, select), select);
}

// pack[m]: the lanes whose bits are set in m, in ascending order, as eight byte indices.
constexpr struct Pack {
    std::uint64_t lanes[256];
    constexpr Pack() : lanes() {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            // For m = 0xA2 the lanes are 1, 5 and 7, giving 0x070501. Unused bytes stay 0 and so
            // repeat lane 0, in entries past the count.
            for (int j = 0; j < 8; ++j)
                if ((m >> j) & 1) lanes[m] |= std::uint64_t(j) << (8 * k++);
        }
    }
} kPack;

struct Avx2Kernels : YmmKernels {
    // Needs the results of the row below, so rows are scanned from the last one up. Sets a head
    // bit for each column not linked to the row above, and counts in size the cluster members from
    // this row down. Returns true when a count reaches 255, where the byte saturates and may stand
    // for more. head must not be the array below_head, as each word is written before its
    // counterpart is read.
    static bool scan_row(const std::uint8_t* row, bool has_up, const std::uint64_t below_head[4],
                         const std::uint8_t* below_size, std::uint64_t head[4],
                         std::uint8_t* size) {
        const std::uint8_t* const up = row - kRowBytes;
        const __m256i one = _mm256_set1_epi8(1);
        __m256i top = _mm256_setzero_si256();
        for (std::uint32_t k = 0; k < 8; ++k) {
            const std::uint32_t c = 32 * k;
            std::uint32_t linked = 0;
            // Without a row above, up is not read and every column becomes a head.
            if (has_up) {
                const __m256i e0 = _mm256_cmpeq_epi8(load(up + c), load(row + c));
                const __m256i e1 = _mm256_cmpeq_epi8(load(up + c + 1), load(row + c + 1));
                const __m256i e2 = _mm256_cmpeq_epi8(load(up + c + 2), load(row + c + 2));
                linked = static_cast<std::uint32_t>(
                    _mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(e0, e1), e2)));
            }
            const std::uint32_t shift = 32 * (k % 2);
            if (k % 2 == 0) head[k / 2] = 0;
            // ~linked is an unsigned 32-bit value, so widening it adds no set bits that would
            // spoil the word's other half.
            head[k / 2] |= std::uint64_t{~linked} << shift;
            const std::uint32_t below = ~static_cast<std::uint32_t>(below_head[k / 2] >> shift);
            // A linked suffix below passes on its count, a head below counts as 0: a count of 4
            // gives 5 here if linked, and 1 if a head.
            const __m256i s =
                _mm256_adds_epu8(_mm256_and_si256(load(below_size + c), expand_bits(below)), one);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(size + c), s);
            top = _mm256_max_epu8(top, s);
        }
        const __m256i full = _mm256_cmpeq_epi8(top, _mm256_set1_epi8(static_cast<char>(0xFF)));
        return _mm256_movemask_epi8(full) != 0;
    }

    // Writes the row's heads from column 255 down and returns their number. Each store is eight
    // entries wide, so pos and entry need room for up to 7 entries past the final count.
    static std::uint32_t emit_heads(const std::uint8_t* row, std::uint32_t start,
                                    const std::uint64_t bits[4], const std::uint8_t* size,
                                    std::uint32_t* pos, std::uint32_t* entry) {
        const __m256i down = _mm256_setr_epi32(0, -1, -2, -3, -4, -5, -6, -7);
        std::uint32_t count = 0;
        for (int k = 3; k >= 0; --k) {
            // Reversed, the lowest bits are the highest columns: for k = 3 and q = 0, base is 255,
            // and m = 5 means columns 255 and 253.
            const std::uint64_t rev = reverse_bits(bits[k]);
            for (std::uint32_t q = 0; q < 8; ++q) {
                const std::uint32_t m = (rev >> (8 * q)) & 0xFF;
                if (m == 0) continue;
                const std::uint32_t base = 64 * static_cast<std::uint32_t>(k) + 63 - 8 * q;
                const __m256i perm =
                    _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPack.lanes[m])));
                const __m256i p =
                    _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(start + base)), down);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(pos + count),
                                    _mm256_permutevar8x32_epi32(p, perm));
                // The same permutation as for the positions, so that pos[i] and entry[i] describe
                // the same head.
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(entry + count),
                                    _mm256_permutevar8x32_epi32(entries8(row, size, base), perm));
                // Moves on by the real heads only; the next store overwrites the surplus lanes.
                count += static_cast<std::uint32_t>(__builtin_popcount(m));
            }
        }
        return count;
    }

    // Handles no heads and leaves the chain as it was.
    static std::uint32_t link_heads(const std::uint32_t*, const std::uint32_t*, std::uint32_t,
                                    std::uint64_t*, Chain&) {
        return 0;
    }
};

}  // namespace

// Executes AVX2 instructions without checking the CPU, so the caller must have made sure of
// support first.
bool column_sort_avx2(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa,
                      const ColumnScratch& scratch) {
    return ColumnSort<Avx2Kernels>(text, n, sa, scratch).run();
}

}  // namespace corvanex::suffix
