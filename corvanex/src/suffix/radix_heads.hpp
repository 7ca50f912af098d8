#pragma once
// Phase 2 of the row-structured sort: the heads in key order, by two stable counting passes.
// File-local, like the rest of that sort.

#include <cstdint>
#include <cstring>

#include "suffix/column_kernels.hpp"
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

// One stable counting pass by the digit of the items at `shift`, with starts[] where the places
// of that digit's values start (moved on past them).
inline void radix_pass(const std::uint64_t* from, std::uint64_t* to, std::uint32_t count,
                       std::uint32_t* starts, int shift) {
    // Four at a time, loads and digits first: the stores of one group then do not hold up the
    // loads of the next.
    constexpr std::uint32_t kMask = kDigits - 1;
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint64_t x0 = from[i], x1 = from[i + 1], x2 = from[i + 2], x3 = from[i + 3];
        const std::uint32_t d0 = (x0 >> shift) & kMask, d1 = (x1 >> shift) & kMask;
        const std::uint32_t d2 = (x2 >> shift) & kMask, d3 = (x3 >> shift) & kMask;
        to[starts[d0]++] = x0;
        to[starts[d1]++] = x1;
        to[starts[d2]++] = x2;
        to[starts[d3]++] = x3;
    }
    for (; i < count; ++i) {
        const std::uint64_t x = from[i];
        to[starts[(x >> shift) & kMask]++] = x;
    }
}

// The heads by key, stable (so in descending position among equal keys): w.items[0 .. count)
// sorted in place, with w.spare as the buffer between the passes. Both digits are counted in
// one scan of the items first, four heads at a time, and the kernel turns the counts into
// starts.
template <ColumnKernels Kernels>
[[gnu::noinline, gnu::aligned(64)]] void sort_heads(const ColumnScratch& w, std::uint32_t count) {
    std::uint32_t* const low = w.hist;
    std::uint32_t* const high = w.hist + kDigits;
    std::memset(w.hist, 0, kHistWords * sizeof *w.hist);
    constexpr std::uint32_t kMask = kDigits - 1;
    const std::uint64_t* const items = w.items;
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint64_t x0 = items[i], x1 = items[i + 1], x2 = items[i + 2], x3 = items[i + 3];
        ++low[(x0 >> kKeyShift) & kMask];
        ++low[(x1 >> kKeyShift) & kMask];
        ++low[(x2 >> kKeyShift) & kMask];
        ++low[(x3 >> kKeyShift) & kMask];
        ++high[x0 >> (kKeyShift + kDigitBits)];
        ++high[x1 >> (kKeyShift + kDigitBits)];
        ++high[x2 >> (kKeyShift + kDigitBits)];
        ++high[x3 >> (kKeyShift + kDigitBits)];
    }
    for (; i < count; ++i) {
        const std::uint64_t x = items[i];
        ++low[(x >> kKeyShift) & kMask];
        ++high[x >> (kKeyShift + kDigitBits)];
    }
    Kernels::digit_starts(w.hist, kDigits);
    radix_pass(w.items, w.spare, count, low, kKeyShift);
    radix_pass(w.spare, w.items, count, high, kKeyShift + kDigitBits);
}

}  // namespace
}  // namespace corvanex::suffix
