#pragma once
// What an instruction-set variant of the row-structured sort supplies: its kernels, as the
// concept ColumnKernels, and the scalar pieces that every variant shares. Included by the sort
// and its kernels; everything here is file-local.

#include <concepts>
#include <cstdint>
#include <cstring>

#include "suffix/column_sort.hpp"
#include "suffix/head_item.hpp"

namespace corvanex::suffix {
namespace {

// Cluster sizes are counted in bytes and saturate here; a text with longer chains is not a
// history.
constexpr std::uint32_t kSizeLimit = 255;

// The head met just before (one position to the right when it is p + 1), its size and its
// chain.
struct Chain {
    std::uint32_t pos = ~0u;
    std::uint32_t size = 0;
    std::uint32_t root = 0;
};

// emit_heads writes key << 8 | size per head.
inline std::uint32_t entry_size(std::uint32_t e) {
    return e & 0xFF;
}
inline std::uint32_t entry_key(std::uint32_t e) {
    return e >> 8;
}

inline std::uint32_t load_u32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The 64 bits of x in reverse order.
inline std::uint64_t reverse_bits(std::uint64_t x) {
    x = __builtin_bswap64(x);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    return x;
}

// The first three bytes of the suffix at row + c, big-endian, shifted up by one byte.
inline std::uint32_t key_at(const std::uint8_t* row, std::uint32_t c) {
    return __builtin_bswap32(load_u32(row + c)) & 0xFFFFFF00u;
}

// Scalar emit_heads, for the portable kernels and the text's last rows.
inline std::uint32_t emit_heads_scalar(const std::uint8_t* row, std::uint32_t start,
                                       const std::uint64_t bits[4], const std::uint8_t* size,
                                       std::uint32_t* pos, std::uint32_t* entry) {
    std::uint32_t count = 0;
    for (int k = 3; k >= 0; --k) {
        for (std::uint64_t m = reverse_bits(bits[k]); m != 0; m &= m - 1) {
            const std::uint32_t c = 64 * static_cast<std::uint32_t>(k) + 63 - __builtin_ctzll(m);
            pos[count] = start + c;
            entry[count] = key_at(row, c) | size[c];
            ++count;
        }
    }
    return count;
}

// Scalar digit_starts: both running sums side by side, since each alone would wait on itself at
// every step.
inline void digit_starts_scalar(std::uint32_t* counts, std::uint32_t digits) {
    std::uint32_t* const high = counts + digits;
    std::uint32_t low_sum = 0, high_sum = 0;
    for (std::uint32_t d = 0; d < digits; ++d) {
        const std::uint32_t a = counts[d], b = high[d];
        counts[d] = low_sum;
        high[d] = high_sum;
        low_sum += a;
        high_sum += b;
    }
}

// place_singles takes runs of up to this many heads.
constexpr std::uint32_t kSinglesLimit = 16;

// Scalar place_singles, for the portable and 256-bit kernels.
inline bool place_singles_scalar(const std::uint64_t* items, std::uint32_t count,
                                 const std::uint8_t* text, std::uint32_t n, std::int32_t* to) {
    std::uint64_t w[kSinglesLimit];
    std::uint32_t pos[kSinglesLimit];
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint64_t x = items[j];
        pos[j] = item_pos(x);
        if (item_size(x) != 1 || pos[j] + kKeyBytes + 8 > n) return false;
        std::uint64_t v;
        std::memcpy(&v, text + pos[j] + kKeyBytes, sizeof v);
        w[j] = __builtin_bswap64(v);
    }
    std::uint32_t rank[kSinglesLimit];
    std::uint32_t places = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t r = 0;
        for (std::uint32_t j = 0; j < count; ++j) r += static_cast<std::uint32_t>(w[j] < w[i]);
        rank[i] = r;
        places |= 1u << r;
    }
    if (places != (1u << count) - 1) return false;
    for (std::uint32_t i = 0; i < count; ++i) to[rank[i]] = static_cast<std::int32_t>(pos[i]);
    return true;
}

// The kernels every variant has.
template <class K>
concept CommonColumnKernels = requires(const std::uint8_t* row, const std::uint8_t* bytes,
                                       bool has_up, const std::uint64_t* bits, std::uint64_t* head,
                                       const std::uint8_t* csize, std::uint8_t* size,
                                       std::int32_t* sa, const std::uint32_t* rows,
                                       const std::uint64_t* items, const std::uint64_t* words,
                                       std::uint32_t u, std::uint32_t& at, std::uint32_t& tied,
                                       std::uint32_t* out) {
    // scan_row(row, has_up, below_head, below_size, head, size): for the 256 suffixes of a row,
    // the head bits (1: not linked to the row above, or no row above) and the cluster sizes
    // counted downwards, from the head bits and sizes of the row below (a 1 there where the
    // suffix below is not linked to this row or does not exist), saturating at kSizeLimit;
    // true when a size reached the limit.
    { K::scan_row(row, has_up, bits, csize, head, size) } -> std::same_as<bool>;
    // place_members(to, rows, m, p): to[j] = p + rows[j] for j < m; rows[] may be read, and to[]
    // written, up to 16 entries past m.
    { K::place_members(sa, rows, u, u) } -> std::same_as<void>;
    // place_tail(to, rows, m, p): to[j] = p + rows[j] for j < m, with nothing written past m;
    // rows[] may be read up to 16 entries past m.
    { K::place_tail(sa, rows, u, u) } -> std::same_as<void>;
    // place_eight(sa, rows, items, n, at, flags, starts): place_members for the eight heads
    // items[0 .. 8) one after the other from sa[at] on, except that a block's entries from 16
    // on are left out, with at moved past them and their blocks' starts in starts[], and in
    // bit j of flags whether head j has the key of head j - 1 (items[-1] is one), in bit 8 + j
    // whether its block has more than 16 entries; false, with nothing written, if sa[0 .. n)
    // has no room for the entries written past the last block (a kernel may always refuse).
    { K::place_eight(sa, rows, items, u, at, tied, out) } -> std::same_as<bool>;
    // common_prefix(a, b, limit): the common prefix of the byte strings at a and b, at most
    // limit; may read up to kTextPadding bytes past the limit.
    { K::common_prefix(row, bytes, u) } -> std::same_as<std::uint32_t>;
    // rank_words(w, m, rank): rank[i] = the number of j < m with w[j] < w[i], for i < m; w[] is
    // 32-byte aligned and padded with ~0 up to a multiple of four entries, and rank[] may be
    // written up to a multiple of eight.
    { K::rank_words(words, u, out) } -> std::same_as<void>;
    // place_singles(items, count, text, n, to): for 2 <= count <= kSinglesLimit heads
    // items[0 .. count) of one key in the text text[0 .. n), if each is a cluster of one and the
    // eight bytes after the keys, within the text, differ between every two, writes the heads'
    // positions to to[0 .. count) in the order of those bytes as big-endian numbers and returns
    // true; else returns false with nothing written.
    { K::place_singles(items, u, row, u, sa) } -> std::same_as<bool>;
    // digit_starts(counts, digits): counts[0 .. digits) and counts[digits .. 2 * digits), the
    // counts of two digits' values, each turned into where the places of its values start (the
    // sum of the counts before it in its half); digits is a multiple of 16.
    { K::digit_starts(out, u) } -> std::same_as<void>;
};

// Kernels that hand a row's heads over as positions and entries, which the sort then links
// into chains.
template <class K>
concept SplitHeadKernels = requires(const std::uint8_t* row, const std::uint64_t* bits,
                                    const std::uint8_t* size, const std::uint32_t* cpos,
                                    std::uint32_t* pos, std::uint32_t* entry, std::uint64_t* items,
                                    std::uint32_t u, Chain& chain) {
    // emit_heads(row, start, bits, size, pos, entry): for the heads of a row whose bits are
    // set, in descending position order, writes the positions to pos[] and key << 8 | size to
    // entry[], and returns how many; it may write up to 16 entries past that.
    { K::emit_heads(row, u, bits, size, pos, entry) } -> std::same_as<std::uint32_t>;
    // link_heads(pos, entry, count, items, chain): what the sort's add_heads_scalar does for the
    // first heads, as long as none starts a new chain, eight at a time; returns how many it did
    // (0 if it does none).
    { K::link_heads(cpos, cpos, u, items, chain) } -> std::same_as<std::uint32_t>;
};

// Kernels that go from a row's head bits and sizes straight to the packed heads.
template <class K>
concept FusedHeadKernels = requires(const std::uint8_t* row, const std::uint64_t* head,
                                    const std::uint8_t* size, std::uint64_t* items, std::uint32_t u,
                                    std::uint32_t& count, Chain& chain,
                                    std::uint32_t (*start_chain)(std::uint32_t, std::uint32_t)) {
    // emit_items(row, start, head, size, items, count, chain, start_chain): the packed heads of
    // the row, from column 255 down, to items[count ...], with count moved past them and chain
    // left at the last one; start_chain(pos, size) gives the root of the chain that a head
    // starts, or 0 to give up, and then emit_items returns false. Up to 7 items past the new
    // count may be written, and size[] read up to 16 bytes past the row.
    { K::emit_items(row, u, head, size, items, count, chain, start_chain) } -> std::same_as<bool>;
};

template <class K>
concept ColumnKernels = CommonColumnKernels<K> &&(SplitHeadKernels<K> || FusedHeadKernels<K>);

}  // namespace
}  // namespace corvanex::suffix
