#pragma once
// Phase 2 of the row-structured sort: the heads in key order, by two stable counting passes.
// File-local, like the rest of that sort.

#include <cstdint>
#include <cstring>

#include "suffix/column_sort.hpp"
#include "suffix/head_item.hpp"

namespace corvanex::suffix {
namespace {

// Two stable counting passes of 12 bits each, rather than three of 8: 2 x 4096 counts stay in
// the nearest cache, and one pass fewer moves every head once less, which outweighs the worse
// locality of 4096 places written at once.
constexpr int kDigitBits = 12;
constexpr std::uint32_t kDigits = 1u << kDigitBits;
static_assert(kHistWords == 2 * kDigits);

// One stable counting pass by the digit of the items at `shift`, with hist[] the counts of that
// digit's values (turned into the starts of their places).
inline void radix_pass(const std::uint64_t* from, std::uint64_t* to, std::uint32_t count,
                       std::uint32_t* hist, int shift) {
    std::uint32_t sum = 0;
    for (std::uint32_t d = 0; d < kDigits; ++d) {
        const std::uint32_t c = hist[d];
        hist[d] = sum;
        sum += c;
    }
    // Four at a time, loads and digits first: the stores of one group then do not hold up the
    // loads of the next.
    constexpr std::uint32_t kMask = kDigits - 1;
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint64_t x0 = from[i], x1 = from[i + 1], x2 = from[i + 2], x3 = from[i + 3];
        const std::uint32_t d0 = (x0 >> shift) & kMask, d1 = (x1 >> shift) & kMask;
        const std::uint32_t d2 = (x2 >> shift) & kMask, d3 = (x3 >> shift) & kMask;
        to[hist[d0]++] = x0;
        to[hist[d1]++] = x1;
        to[hist[d2]++] = x2;
        to[hist[d3]++] = x3;
    }
    for (; i < count; ++i) {
        const std::uint64_t x = from[i];
        to[hist[(x >> shift) & kMask]++] = x;
    }
}

// The heads by key, stable (so in descending position among equal keys): w.items[0 .. count)
// sorted in place, with w.spare as the buffer between the passes. Both digits are counted in
// one scan of the items first.
[[gnu::noinline, gnu::aligned(64)]] inline void sort_heads(const ColumnScratch& w,
                                                           std::uint32_t count) {
    std::uint32_t* const low = w.hist;
    std::uint32_t* const high = w.hist + kDigits;
    std::memset(w.hist, 0, kHistWords * sizeof *w.hist);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t x = w.items[i];
        ++low[(x >> kKeyShift) & (kDigits - 1)];
        ++high[x >> (kKeyShift + kDigitBits)];
    }
    radix_pass(w.items, w.spare, count, low, kKeyShift);
    radix_pass(w.spare, w.items, count, high, kKeyShift + kDigitBits);
}

}  // namespace
}  // namespace corvanex::suffix
