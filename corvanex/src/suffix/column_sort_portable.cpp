// The row-structured sort in plain C++, for any processor; the reference for the others.
#include <cstdint>
#include <cstring>

#include "suffix/column_sort_impl.hpp"

namespace corvanex::suffix {
namespace {

// expand[b]: the eight bits of b as eight bytes, 0xFF for a 1.
constexpr struct Expand {
    std::uint64_t bytes[256];
    constexpr Expand() : bytes() {
        // Bit i lands in bits 8i to 8i+7, which is byte i in memory on a little-endian machine: b
        // = 5 gives 0x0000000000FF00FF.
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i)
                if ((b >> i) & 1) bytes[b] |= std::uint64_t{0xFF} << (8 * i);
    }
} kExpand;

struct PortableKernels {
    // Works a whole row at once. A column is a head when its three-byte key differs from the key
    // one row up; its size counts the rows from here down that stay linked, so rows have to be
    // scanned from the bottom, each fed the heads and sizes of the one below.
    static bool scan_row(const std::uint8_t* row, bool has_up, const std::uint64_t below_head[4],
                         const std::uint8_t* below_size, std::uint64_t head[4],
                         std::uint8_t* size) {
        alignas(16) std::uint8_t link[kRowBytes];
        if (has_up) {
            const std::uint8_t* const up = row - kRowBytes;
            // Plain & instead of && keeps the loop free of branches. The last column reads two
            // bytes past the row.
            for (std::uint32_t c = 0; c < kRowBytes; ++c)
                link[c] = static_cast<std::uint8_t>((up[c] == row[c]) & (up[c + 1] == row[c + 1]) &
                                                    (up[c + 2] == row[c + 2]));
        } else {
            // Without a row above nothing is linked, so every column becomes a head.
            std::memset(link, 0, kRowBytes);
        }
        // Gathers the low bit of eight bytes into one byte, byte i to bit i.
        for (int k = 0; k < 4; ++k) {
            std::uint64_t bits = 0;
            for (int j = 0; j < 8; ++j) {
                const std::uint64_t w = load_u64(link + 64 * k + 8 * j);
                // Each byte of w is 0 or 1, and the multiplier moves byte i's bit from 8i to 56 +
                // i without carries, so the top byte holds all eight.
                bits |= ((w * 0x0102040810204080ull) >> 56) << (8 * j);
            }
            head[k] = ~bits;
        }
        alignas(16) std::uint8_t linked_below[kRowBytes];
        for (int k = 0; k < 32; ++k) {
            // Inverted because a clear head bit below means that column continues the chain from
            // this row; a head below starts its own, and its size must not be added.
            const std::uint64_t mask = kExpand.bytes[~(below_head[k / 8] >> (8 * (k % 8))) & 0xFF];
            std::memcpy(linked_below + 8 * k, &mask, sizeof mask);
        }
        std::uint8_t top = 0;
        for (std::uint32_t c = 0; c < kRowBytes; ++c) {
            const std::uint8_t s = below_size[c] & linked_below[c];
            // Saturates: 0 becomes 1, but a size at kSizeLimit stays there, and the return value
            // reports that some column reached it.
            size[c] = static_cast<std::uint8_t>(s + (s != kSizeLimit));
            top = size[c] > top ? size[c] : top;
        }
        return top == kSizeLimit;
    }

    static std::uint32_t emit_heads(const std::uint8_t* row, std::uint32_t start,
                                    const std::uint64_t bits[4], const std::uint8_t* size,
                                    std::uint32_t* pos, std::uint32_t* entry) {
        return emit_heads_scalar(row, start, bits, size, pos, entry);
    }

    static std::uint32_t link_heads(const std::uint32_t*, const std::uint32_t*, std::uint32_t,
                                    std::uint64_t*, Chain&) {
        return 0;
    }

    static bool place_eight(std::int32_t*, const std::uint32_t*, const std::uint64_t*,
                            std::uint32_t, std::uint32_t&, std::uint32_t&, std::uint32_t*) {
        return false;
    }

    static void place_members(std::int32_t* __restrict to, const std::uint32_t* __restrict rows,
                              std::uint32_t m, std::uint32_t p) {
        for (std::uint32_t j = 0; j < m; ++j) to[j] = static_cast<std::int32_t>(p + rows[j]);
    }

    // Writes exactly m entries, so the plain loop also suits the end of the output.
    static void place_tail(std::int32_t* __restrict to, const std::uint32_t* __restrict rows,
                           std::uint32_t m, std::uint32_t p) {
        place_members(to, rows, m, p);
    }

    static std::uint32_t common_prefix(const std::uint8_t* a, const std::uint8_t* b,
                                       std::uint32_t limit) {
        // The last word may reach up to seven bytes past `limit`, hence the cap: with limit 5 and
        // a first difference at byte 6, the result is 5.
        for (std::uint32_t i = 0; i < limit; i += 8) {
            const std::uint64_t x = load_u64(a + i) ^ load_u64(b + i);
            if (x != 0) {
                const std::uint32_t d = i + static_cast<std::uint32_t>(__builtin_ctzll(x)) / 8;
                return d < limit ? d : limit;
            }
        }
        return limit;
    }

    // A rank is the number of smaller words, so equal words share one: 7, 3, 7 gives 1, 0, 1.
    static void rank_words(const std::uint64_t* w, std::uint32_t m, std::uint32_t* rank) {
        for (std::uint32_t i = 0; i < m; ++i) {
            std::uint32_t r = 0;
            for (std::uint32_t j = 0; j < m; ++j) r += static_cast<std::uint32_t>(w[j] < w[i]);
            rank[i] = r;
        }
    }

    static bool place_singles(const std::uint64_t* items, std::uint32_t count,
                              const std::uint8_t* text, std::uint32_t n, std::int32_t* to) {
        return place_singles_scalar(items, count, text, n, to);
    }

    static void digit_starts(std::uint32_t* counts, std::uint32_t digits) {
        digit_starts_scalar(counts, digits);
    }
};

}  // namespace

// On false, `sa` may already be partly written and must not be used.
bool column_sort_portable(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa,
                          const ColumnScratch& scratch) {
    return ColumnSort<PortableKernels>(text, n, sa, scratch).run();
}

}  // namespace corvanex::suffix
