#pragma once
// Phase 2 of the row-structured sort: the heads in key order, by three stable counting passes of
// eight bits each, with the counts that the collection made. File-local, like the rest of that
// sort.

#include <cstdint>

#include "suffix/column_sort.hpp"
#include "suffix/head_item.hpp"

namespace corvanex::suffix {
namespace {

// Values of one digit of a key.
constexpr std::uint32_t kDigits = 256;

// One stable counting pass by the byte of the items at `shift`, with hist[] the counts of that
// byte's values (turned into the starts of their places).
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
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint64_t x0 = from[i], x1 = from[i + 1], x2 = from[i + 2], x3 = from[i + 3];
        const std::uint32_t d0 = (x0 >> shift) & 0xFF, d1 = (x1 >> shift) & 0xFF;
        const std::uint32_t d2 = (x2 >> shift) & 0xFF, d3 = (x3 >> shift) & 0xFF;
        to[hist[d0]++] = x0;
        to[hist[d1]++] = x1;
        to[hist[d2]++] = x2;
        to[hist[d3]++] = x3;
    }
    for (; i < count; ++i) {
        const std::uint64_t x = from[i];
        to[hist[(x >> shift) & 0xFF]++] = x;
    }
}

// The heads by key, stable (so in descending position among equal keys): w.items[0 .. count) to
// w.sorted, with the counts of the three digits in w.hist.
[[gnu::noinline, gnu::aligned(64)]] inline void sort_heads(const ColumnScratch& w,
                                                           std::uint32_t count) {
    radix_pass(w.items, w.sorted, count, w.hist, kKeyShift);
    radix_pass(w.sorted, w.items, count, w.hist + kDigits, kKeyShift + 8);
    radix_pass(w.items, w.sorted, count, w.hist + 2 * kDigits, kKeyShift + 16);
}

}  // namespace
}  // namespace corvanex::suffix
