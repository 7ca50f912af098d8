// The row-structured sort with AVX-512 (F, BW, VL) kernels: compares into mask registers and
// heads compacted by compress instructions. The vectors are 256 bits wide, except where the rows
// are scanned (scan_row: a row in four registers), where the heads are packed (emit_items: a
// group's eight in one register, compacted and stored at once), where the suffix array's
// blocks are written (place_eight: there a 512-bit store per block halves the stores, which
// that phase waits for) and where words are ranked (rank_words: eight compared at once).
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "suffix/column_sort_impl.hpp"
#include "suffix/ymm_common.hpp"

namespace corvanex::suffix {
namespace {

// kReversed[x]: the eight bits of x in reverse order.
constexpr struct Reversed {
    std::uint8_t bits[256];
    constexpr Reversed() : bits() {
        for (int x = 0; x < 256; ++x)
            for (int j = 0; j < 8; ++j)
                if ((x >> j) & 1) bits[x] |= static_cast<std::uint8_t>(0x80 >> j);
    }
    constexpr std::uint8_t operator[](std::uint32_t x) const { return bits[x]; }
} kReversed;

// kGroupPos.at[i]: the columns 8i + 7, 8i + 6, ..., 8i in the items' position field.
constexpr struct GroupPos {
    alignas(64) std::uint64_t at[32][8];
    constexpr GroupPos() : at() {
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 8; ++j)
                at[i][j] = static_cast<std::uint64_t>(8 * i + 7 - j) << kPosShift;
    }
} kGroupPos;

// Per 128-bit lane, for the two heads of the group whose lanes it holds (see emit_items): the
// bytes of their keys at the top of each 64-bit lane, from the row's bytes, and of their sizes
// at the bottom, from the sizes; -1 (a zero byte) elsewhere.
constexpr struct GroupBytes {
    alignas(64) std::int8_t key[64];
    alignas(64) std::int8_t size[64];
    constexpr GroupBytes() : key(), size() {
        for (int j = 0; j < 8; ++j)
            for (int b = 0; b < 8; ++b) {
                key[8 * j + b] = static_cast<std::int8_t>(b >= 5 ? 7 - j + (7 - b) : -1);
                size[8 * j + b] = static_cast<std::int8_t>(b == 0 ? 7 - j : -1);
            }
    }
} kGroupBytes;

// kLane.index[j]: j in all sixteen lanes, the permute that broadcasts lane j. Loaded from memory,
// the indices cost one instruction each; the compiler would rather build them again every time.
constexpr struct Lanes {
    alignas(64) std::int32_t index[8][16];
    constexpr Lanes() : index() {
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 16; ++i) index[j][i] = j;
    }
} kLane;

struct Avx512Kernels : YmmKernels {
    // scan_row on 512-bit registers: a row is four of them, and each compare gives the 64 bits of
    // a word of head bits at once.
    static bool scan_row(const std::uint8_t* row, bool has_up, const std::uint64_t below_head[4],
                         const std::uint8_t* below_size, std::uint64_t head[4],
                         std::uint8_t* size) {
        const std::uint8_t* const up = row - kRowBytes;
        const __m512i one = _mm512_set1_epi8(1);
        const __m512i full = _mm512_set1_epi8(static_cast<char>(0xFF));
        // Bit c of eq[]: whether the bytes in column c of this row and the one above are equal,
        // for columns 0 to 257 (the last two are the next row's first bytes); a suffix is linked
        // when the bits of its column and the next two are set. All 0 without a row above.
        std::uint64_t eq[5] = {};
        if (has_up) {
            for (std::uint32_t k = 0; k < 4; ++k)
                eq[k] = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(up + 64 * k),
                                                              _mm512_loadu_si512(row + 64 * k)));
            eq[4] = static_cast<std::uint64_t>(row[0] == row[kRowBytes]) |
                    static_cast<std::uint64_t>(row[1] == row[kRowBytes + 1]) << 1;
        }
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint64_t linked =
                eq[k] & ((eq[k] >> 1) | (eq[k + 1] << 63)) & ((eq[k] >> 2) | (eq[k + 1] << 62));
            head[k] = ~linked;
        }
        std::uint64_t saturated = 0;
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint32_t c = 64 * k;
            const __mmask64 below = _cvtu64_mask64(~below_head[k]);
            const __m512i s = _mm512_adds_epu8(_mm512_maskz_loadu_epi8(below, below_size + c), one);
            _mm512_storeu_si512(size + c, s);
            saturated |= _cvtmask64_u64(_mm512_cmpeq_epi8_mask(s, full));
        }
        return saturated != 0;
    }

    // The items of the heads of a row, from column 255 down, written to items[count ...] as
    // add_heads would write them, with count moved past them and chain left at the last one.
    // start_chain(pos, size) starts the chain of a head that starts one: it returns the chain's
    // root, or 0 when the sort must give up, and so does emit_items (false). Up to 7 items past
    // the new count are written, and size[] is read up to 16 bytes past the row.
    //
    // Only groups with heads are visited. A head continues the chain of its right neighbour
    // when that is a head of the same size; the heads that carry the chain coming in are the
    // run of such links from the top down, and every other one that does not start a chain is
    // a single head, of chain 0. The rare groups in which a head starts a chain take their
    // heads' chains one by one.
    template <class StartChain>
    static bool emit_items(const std::uint8_t* row, std::uint32_t start,
                           const std::uint64_t head[4], const std::uint8_t* size,
                           std::uint64_t* items, std::uint32_t& count, Chain& chain,
                           StartChain&& start_chain) {
        if ((head[0] & head[1] & head[2] & head[3]) != ~std::uint64_t{0})
            return emit_row<false>(row, start, head, size, items, count, chain, start_chain);
        if (single_row(size)) {
            fresh_row(row, start, items, count, chain);
            return true;
        }
        return emit_row<true>(row, start, head, size, items, count, chain, start_chain);
    }

    // emit_items for any row, or (Full) for one whose columns are all heads, of which a fifth of
    // the rows are: every group is then visited and stored whole.
    template <bool Full, class StartChain>
    static bool emit_row(const std::uint8_t* row, std::uint32_t start, const std::uint64_t head[4],
                         const std::uint8_t* size, std::uint64_t* items, std::uint32_t& count,
                         Chain& chain, StartChain&& start_chain) {
        // Bit c of right[]: whether the suffix right of column c is a head (none for column 255,
        // which is linked to the chain's last head through linked_bytes).
        std::uint64_t right[4];
        for (std::uint32_t k = 0; k < 4; ++k)
            right[k] = (head[k] >> 1) | ((k < 3 ? head[k + 1] : 0) << 63);
        const bool linked = chain.pos == start + kRowBytes && chain.size == size[kRowBytes - 1];
        alignas(32) std::uint8_t linked_bytes[32] = {};
        linked_bytes[31] = static_cast<std::uint8_t>(linked ? 0x80 : 0);
        const __m128i one = _mm_set1_epi8(1);
        const __m512i start_pos =
            _mm512_set1_epi64(static_cast<long long>(std::uint64_t{start} << kPosShift));
        // For the group of columns low to low + 7: lane j is column low + 7 - j, from the bytes
        // at row + low and size + low, which stand in every 128-bit lane.
        const __m512i key_bytes = _mm512_loadu_si512(kGroupBytes.key);
        const __m512i size_bytes = _mm512_loadu_si512(kGroupBytes.size);
        std::uint32_t root = chain.root;
        __m512i root_v = _mm512_set1_epi64(root);
        // The heads in columns from carry_end up carry the chain coming in; -1 while the run of
        // links from the top down goes on (only of interest when that chain is not chain 0).
        int carry_end = root != 0 ? -1 : static_cast<int>(kRowBytes);
        // Bit 31 - i: whether group i (columns 8i to 8i + 7) holds a head, so that the groups
        // are visited from the lowest set bit up.
        std::uint32_t groups = Full ? ~0u : 0;
        for (std::uint32_t k = 0; k < 4 && !Full; ++k) {
            // The top bit of each byte: whether the byte is not 0.
            constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
            const std::uint64_t x = ((head[k] & kLow7) + kLow7) | head[k];
            groups |= std::uint32_t{kReversed[static_cast<std::uint32_t>(_pext_u64(x, ~kLow7))]}
                      << (24 - 8 * k);
        }
        const auto* const head_bytes = reinterpret_cast<const std::uint8_t*>(head);
        const auto* const right_bytes = reinterpret_cast<const std::uint8_t*>(right);
        std::uint32_t at = count;
        while (groups != 0) {
            const auto i = static_cast<std::uint32_t>(31 - __builtin_ctz(groups));
            const std::uint32_t low = 8 * i;  // the group's lowest column
            const std::uint32_t hb = Full ? 0xFF : head_bytes[i];
            const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(size + low));
            const __m128i s_right =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(size + low + 1));
            const std::uint32_t same =
                (right_bytes[i] & _mm_cmpeq_epi8_mask(s, s_right)) | linked_bytes[i];
            const bool fresh = (hb & ~same & _mm_cmpgt_epu8_mask(s, one)) != 0;
            groups = _blsr_u32(groups);
            const __m512i bytes = _mm512_broadcast_i32x4(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + low)));
            const __m512i sizes = _mm512_broadcast_i32x4(s);
            const __m512i pos = _mm512_add_epi64(
                start_pos, _mm512_load_si512(reinterpret_cast<const __m512i*>(kGroupPos.at[i])));
            __m512i x = _mm512_ternarylogic_epi64(
                _mm512_shuffle_epi8(bytes, key_bytes), pos,
                _mm512_slli_epi64(_mm512_shuffle_epi8(sizes, size_bytes), kSizeShift), 0xFE);
            if (fresh) [[unlikely]] {
                if (at != count) {
                    set_chain(head, size, start, static_cast<int>(low) + 7, root, carry_end, chain);
                    count = at;
                }
                alignas(64) std::uint64_t roots[8] = {};
                if (!group_chains(start, low, hb, size, chain, roots, start_chain)) return false;
                x = _mm512_or_si512(x, _mm512_load_si512(roots));
                root = chain.root;
                root_v = _mm512_set1_epi64(root);
                carry_end = root != 0 ? -1 : static_cast<int>(low);
            } else if (carry_end < 0) [[unlikely]] {
                // The columns from the top of the group down to the first one not linked.
                const std::uint32_t broken = ~same & 0xFF;
                const std::uint32_t run =
                    broken == 0 ? 8 : 7 - (31 - static_cast<std::uint32_t>(__builtin_clz(broken)));
                const std::uint32_t lanes = (1u << run) - 1;
                x = _mm512_mask_or_epi64(x, static_cast<__mmask8>(lanes), x, root_v);
                if (broken != 0) carry_end = static_cast<int>(low + 8 - run);
            }
            // The heads' lanes in order, in one store; all eight when the group is all heads, as
            // most groups with heads are (the rows of fresh bytes).
            if (!Full) x = _mm512_maskz_compress_epi64(static_cast<__mmask8>(kReversed[hb]), x);
            _mm512_storeu_si512(items + at, x);
            at += static_cast<std::uint32_t>(__builtin_popcount(hb));
        }
        if (at != count) {
            set_chain(head, size, start, -1, root, carry_end, chain);
            count = at;
        }
        return true;
    }

    // Whether every column of a row has a cluster of one.
    static bool single_row(const std::uint8_t* size) {
        const __m512i one = _mm512_set1_epi8(1);
        __mmask64 other = _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(size), one);
        for (std::uint32_t c = 64; c < kRowBytes; c += 64)
            other = _kor_mask64(other, _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(size + c), one));
        return _cvtmask64_u64(other) == 0;
    }

    // emit_items for a row of single heads only, as a row of fresh bytes above another is: all
    // 256 items, of chain 0, eight at a time, with nothing to decide. A head of one member never
    // carries a chain (only clusters of two or more start one), so neither does any head here.
    static void fresh_row(const std::uint8_t* row, std::uint32_t start, std::uint64_t* items,
                          std::uint32_t& count, Chain& chain) {
        const __m512i fields = _mm512_set1_epi64(static_cast<long long>(
            std::uint64_t{start} << kPosShift | std::uint64_t{1} << kSizeShift));
        const __m512i key_bytes = _mm512_loadu_si512(kGroupBytes.key);
        std::uint64_t* const out = items + count;
        for (std::uint32_t i = 0; i < kRowBytes / 8; ++i) {
            const std::uint32_t low = kRowBytes - 8 - 8 * i;
            const __m512i bytes = _mm512_broadcast_i32x4(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + low)));
            const __m512i pos =
                _mm512_load_si512(reinterpret_cast<const __m512i*>(kGroupPos.at[low / 8]));
            _mm512_storeu_si512(
                out + 8 * i, _mm512_ternarylogic_epi64(_mm512_shuffle_epi8(bytes, key_bytes), pos,
                                                       fields, 0xFE));
        }
        count += kRowBytes;
        chain = Chain{start, 1, 0};
    }

    // The chain left by the last head written, the lowest one above column c, when the heads in
    // columns from carry_end up carry the chain `root`.
    static void set_chain(const std::uint64_t head[4], const std::uint8_t* size,
                          std::uint32_t start, int c, std::uint32_t root, int carry_end,
                          Chain& chain) {
        const int last = lowest_above(head, c);
        chain.pos = start + static_cast<std::uint32_t>(last);
        chain.size = size[last];
        chain.root = last >= carry_end ? root : 0;
    }

    // The chains of the heads hb (bit j: column low + j) of a group, from the chain of the head
    // met before: roots[j] for the head in column low + 7 - j, with chain left at the last one.
    template <class StartChain>
    static bool group_chains(std::uint32_t start, std::uint32_t low, std::uint32_t hb,
                             const std::uint8_t* size, Chain& chain, std::uint64_t roots[8],
                             StartChain&& start_chain) {
        std::uint32_t right_pos = chain.pos, right_size = chain.size, right_root = chain.root;
        for (std::uint32_t bits = kReversed[hb]; bits != 0; bits &= bits - 1) {
            const auto j = static_cast<std::uint32_t>(__builtin_ctz(bits));
            const std::uint32_t c = low + 7 - j;
            const std::uint32_t p = start + c;
            const std::uint32_t m = size[c];
            const bool same = right_pos == p + 1 && right_size == m;
            std::uint32_t root = same ? right_root : 0;
            if (!same && m > 1) {
                root = start_chain(p, m);
                if (root == 0) return false;
            }
            roots[j] = root;
            right_pos = p;
            right_size = m;
            right_root = root;
        }
        chain = Chain{right_pos, right_size, right_root};
        return true;
    }

    // place_eight with one 512-bit store per block: its 16 entries at once, half the stores of
    // two 256-bit ones, whose count is what the writes wait for. The eight heads come apart in
    // one 512-bit register; each block's chain and size are extracted from its head in memory,
    // and its position broadcast from the vector of positions by a permute, which is cheaper
    // here than a broadcast from a general register or one reloaded from a stored vector.
    static bool place_eight(std::int32_t* sa, const std::uint32_t* rows, const std::uint64_t* items,
                            std::uint32_t n, std::uint32_t& at, std::uint32_t& flags,
                            std::uint32_t* starts) {
        const __m512i x = _mm512_loadu_si512(items);
        // Lane j: items[j - 1], to compare keys with.
        const __m512i before = _mm512_loadu_si512(items - 1);
        const __mmask8 tied = _mm512_cmplt_epu64_mask(
            _mm512_xor_si512(x, before), _mm512_set1_epi64(std::int64_t{1} << kKeyShift));
        const __m256i size = _mm256_and_si256(
            _mm512_cvtepi64_epi32(_mm512_srli_epi64(x, kSizeShift)), _mm256_set1_epi32(0xFF));
        __m256i end;
        if (!block_ends(size, at, n, end)) return false;
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(starts),
            _mm256_add_epi32(_mm256_sub_epi32(end, size), _mm256_set1_epi32(static_cast<int>(at))));
        const __mmask8 big = _mm256_cmpgt_epi32_mask(size, _mm256_set1_epi32(16));
        flags = _cvtmask16_u32(_mm512_kunpackb(big, tied));
        const __m512i pos = _mm512_castsi256_si512(
            _mm256_and_si256(_mm512_cvtepi64_epi32(_mm512_srli_epi64(x, kPosShift)),
                             _mm256_set1_epi32(kMaxText - 1)));
        // All rows loaded before any block is stored, as in place_eight_ymm; the chain is the
        // bits below the size. The fields and the running address are taken 64 bits wide, as
        // the addresses use them: in 32 bits each would cost a move that widens it.
        __m512i first[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
            first[j] = _mm512_loadu_si512(rows + _bextr_u64(items[j], 0, kSizeShift));
        // In order, each block's stores past its end overwritten by the next one; the addresses
        // from the sizes one by one.
        std::uint64_t to = at;
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            const __m512i p = _mm512_permutexvar_epi32(_mm512_load_si512(kLane.index[j]), pos);
            _mm512_storeu_si512(sa + to, _mm512_add_epi32(first[j], p));
            to += _bextr_u64(items[j], kSizeShift, 8);
        }
        at = static_cast<std::uint32_t>(to);
        return true;
    }

    // rank_words eight words at a time, each counted against the others broadcast one by one:
    // an unsigned compare into a mask and a masked subtraction per eight pairs, twice the pairs
    // per instruction of the 256-bit form. Four counts side by side, since each alone would
    // wait on itself at every step.
    static void rank_words(const std::uint64_t* w, std::uint32_t m, std::uint32_t* rank) {
        const __m512i minus_one = _mm512_set1_epi64(-1);
        for (std::uint32_t i = 0; i < m; i += 8) {
            const auto in = static_cast<__mmask8>(_bzhi_u32(0xFF, m - i));
            const __m512i x = _mm512_maskz_loadu_epi64(in, w + i);
            auto count = [&](__m512i c, std::uint64_t y) {
                const __mmask8 more =
                    _mm512_cmpgt_epu64_mask(x, _mm512_set1_epi64(static_cast<long long>(y)));
                return _mm512_mask_sub_epi64(c, more, c, minus_one);
            };
            __m512i c0 = _mm512_setzero_si512(), c1 = c0, c2 = c0, c3 = c0;
            // w[] is padded with ~0, which no word is more than, to a multiple of four.
            for (std::uint32_t j = 0; j < m; j += 4) {
                c0 = count(c0, w[j]);
                c1 = count(c1, w[j + 1]);
                c2 = count(c2, w[j + 2]);
                c3 = count(c3, w[j + 3]);
            }
            const __m512i sum =
                _mm512_add_epi64(_mm512_add_epi64(c0, c1), _mm512_add_epi64(c2, c3));
            // Whole: the ranks are read one by one right away, and a masked store would not
            // pass them on to those loads.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rank + i), _mm512_cvtepi64_epi32(sum));
        }
    }

    // place_singles with the heads in one or two registers, with no branch on the text but
    // one on whether they are more than eight: their words gathered, each one's rank counted
    // against all the others' broadcast one by one, and the positions scattered to their ranks.
    static bool place_singles(const std::uint64_t* items, std::uint32_t count,
                              const std::uint8_t* text, std::uint32_t n, std::int32_t* to) {
        if (count <= 8) {
            const auto in = static_cast<__mmask8>(_bzhi_u32(0xFF, count));
            const Singles lo(items, in, text, n);
            if (lo.refused != 0) return false;
            alignas(64) std::uint64_t w[8];
            _mm512_store_si512(w, lo.words);
            __m512i rank = _mm512_setzero_si512();
            for (std::uint32_t j = 0; j < 8; ++j) rank = lo.tally(rank, w[j]);
            if (Singles::places(in, rank) != in) return false;
            _mm512_mask_i64scatter_epi32(to, in, rank, _mm512_cvtepi64_epi32(lo.pos), 4);
            return true;
        }
        const auto in_hi = static_cast<__mmask8>(_bzhi_u32(0xFF, count - 8));
        const Singles lo(items, 0xFF, text, n), hi(items + 8, in_hi, text, n);
        if ((lo.refused | hi.refused) != 0) return false;
        alignas(64) std::uint64_t w[16];
        _mm512_store_si512(w, lo.words);
        _mm512_store_si512(w + 8, hi.words);
        __m512i rank_lo = _mm512_setzero_si512(), rank_hi = rank_lo;
        for (std::uint32_t j = 0; j < 16; ++j) {
            rank_lo = lo.tally(rank_lo, w[j]);
            rank_hi = hi.tally(rank_hi, w[j]);
        }
        const std::uint32_t places =
            Singles::places(0xFF, rank_lo) | Singles::places(in_hi, rank_hi);
        if (places != _bzhi_u32(0xFFFF, count)) return false;
        _mm512_i64scatter_epi32(to, rank_lo, _mm512_cvtepi64_epi32(lo.pos), 4);
        _mm512_mask_i64scatter_epi32(to, in_hi, rank_hi, _mm512_cvtepi64_epi32(hi.pos), 4);
        return true;
    }

    // Up to eight heads of place_singles, in the lanes `in`: their positions, their words (~0 in
    // the other lanes, above none of them) and whether any is refused.
    struct Singles {
        __m512i pos;
        __m512i words;
        __mmask8 refused;

        Singles(const std::uint64_t* items, __mmask8 in, const std::uint8_t* text,
                std::uint32_t n) {
            const __m512i x = _mm512_maskz_loadu_epi64(in, items);
            pos =
                _mm512_and_si512(_mm512_srli_epi64(x, kPosShift), _mm512_set1_epi64(kMaxText - 1));
            const __m512i size =
                _mm512_and_si512(_mm512_srli_epi64(x, kSizeShift), _mm512_set1_epi64(0xFF));
            // Compared as signed numbers, for texts shorter than a key and a word.
            const __m512i last = _mm512_set1_epi64(static_cast<long long>(n) - kKeyBytes - 8);
            refused = _mm512_mask_cmpneq_epi64_mask(in, size, _mm512_set1_epi64(1)) |
                      _mm512_mask_cmpgt_epi64_mask(in, pos, last);
            const __m512i raw =
                _mm512_mask_i64gather_epi64(_mm512_set1_epi64(-1), in, pos, text + kKeyBytes, 1);
            // Big-endian: the bytes of each 64-bit lane reversed.
            const __m512i reverse =
                _mm512_set4_epi32(0x08090A0B, 0x0C0D0E0F, 0x00010203, 0x04050607);
            words = _mm512_shuffle_epi8(raw, reverse);
        }
        // rank plus one in each lane whose word is more than w.
        __m512i tally(__m512i rank, std::uint64_t w) const {
            const __mmask8 more =
                _mm512_cmpgt_epu64_mask(words, _mm512_set1_epi64(static_cast<long long>(w)));
            return _mm512_mask_sub_epi64(rank, more, rank, _mm512_set1_epi64(-1));
        }
        // The bits of the ranks in the lanes `in`.
        static std::uint32_t places(__mmask8 in, __m512i rank) {
            return static_cast<std::uint32_t>(
                _mm512_mask_reduce_or_epi64(in, _mm512_sllv_epi64(_mm512_set1_epi64(1), rank)));
        }
    };

    // common_prefix 64 bytes at a time; reads up to 63 bytes past the limit.
    static std::uint32_t common_prefix(const std::uint8_t* a, const std::uint8_t* b,
                                       std::uint32_t limit) {
        for (std::uint32_t i = 0; i < limit; i += 64) {
            const std::uint64_t differ = _cvtmask64_u64(
                _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i)));
            if (differ != 0) {
                const std::uint32_t d = i + static_cast<std::uint32_t>(__builtin_ctzll(differ));
                return d < limit ? d : limit;
            }
        }
        return limit;
    }

    // digit_starts sixteen counts of each digit at a time: the sums within a vector in four
    // shifted adds, half the shuffles per count of the 256-bit form.
    static void digit_starts(std::uint32_t* counts, std::uint32_t digits) {
        const __m512i last = _mm512_set1_epi32(15);
        auto inclusive = [](__m512i v) {
            v = _mm512_add_epi32(v, _mm512_maskz_alignr_epi32(0xFFFE, v, v, 15));
            v = _mm512_add_epi32(v, _mm512_maskz_alignr_epi32(0xFFFC, v, v, 14));
            v = _mm512_add_epi32(v, _mm512_maskz_alignr_epi32(0xFFF0, v, v, 12));
            return _mm512_add_epi32(v, _mm512_maskz_alignr_epi32(0xFF00, v, v, 8));
        };
        __m512i carry_low = _mm512_setzero_si512(), carry_high = carry_low;
        for (std::uint32_t d = 0; d < digits; d += 16) {
            std::uint32_t* const low = counts + d;
            std::uint32_t* const high = counts + digits + d;
            const __m512i a = _mm512_loadu_si512(low), b = _mm512_loadu_si512(high);
            const __m512i sum_a = inclusive(a), sum_b = inclusive(b);
            _mm512_storeu_si512(low, _mm512_add_epi32(_mm512_sub_epi32(sum_a, a), carry_low));
            _mm512_storeu_si512(high, _mm512_add_epi32(_mm512_sub_epi32(sum_b, b), carry_high));
            carry_low =
                _mm512_add_epi32(carry_low, _mm512_maskz_permutexvar_epi32(0xFFFF, last, sum_a));
            carry_high =
                _mm512_add_epi32(carry_high, _mm512_maskz_permutexvar_epi32(0xFFFF, last, sum_b));
        }
    }

    // The lowest column above c whose bit in w[] is set; there is one.
    static int lowest_above(const std::uint64_t w[4], int c) {
        const int from = c + 1;
        std::uint64_t x = w[from / 64] & (~std::uint64_t{0} << (from % 64));
        for (int k = from / 64;; x = w[++k])
            if (x != 0) return 64 * k + __builtin_ctzll(x);
    }
};

}  // namespace

bool column_sort_avx512(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa,
                        const ColumnScratch& scratch) {
    return ColumnSort<Avx512Kernels>(text, n, sa, scratch).run();
}

}  // namespace corvanex::suffix
