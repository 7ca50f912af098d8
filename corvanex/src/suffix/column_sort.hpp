#pragma once
// Suffix sorting for texts made of 256-byte rows where neighbouring rows are near-copies, such as
// the AstroBWTv3 history; exact for every text, fast when the rows are like that.
//
// A suffix is *linked* when its first kKeyBytes bytes equal those of the suffix one row
// (kRowBytes) earlier. A maximal chain of linked suffixes p, p + 256, p + 512, ... is a *cluster*
// and its first suffix the cluster's *head*. All suffixes of a cluster share the head's key (its
// first kKeyBytes bytes), so clusters whose keys occur once each fill a block of the suffix array
// of their own, in key order: sorting the heads (a third of a history) by key places the blocks.
// Inside a cluster the members are ordered like those of the cluster one position to the right
// when that one spans the same rows, since all members share their first byte; so a whole chain
// of such clusters, found while the heads are collected from right to left, shares one order of
// its rows, and only the chain's first cluster is sorted by comparison. With the heads in key
// order the suffix array is then written from front to back. Heads with equal keys are ordered
// by comparison too, and their clusters merged where the heads alone cannot decide.
//
// A text that is far from this shape makes the comparisons too many; the sort then gives up and
// leaves the text to a general construction.

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvanex::suffix {

inline constexpr std::uint32_t kRowBytes = 256;
inline constexpr std::uint32_t kKeyBytes = 3;
// Heads are packed with their position in 17 bits: longer texts go to the general construction.
inline constexpr std::uint32_t kMaxText = 1u << 17;
// A text with more heads than this is not shaped like a history.
inline constexpr std::uint32_t kMaxHeads = 1u << 16;
// Entries of the orders of rows of all chains together, at most: a head refers to its chain's
// order by its start in 15 bits.
inline constexpr std::uint32_t kMaxChainRows = 1u << 15;

// Counts of the sort's two key digits.
inline constexpr std::uint32_t kHistWords = 2 * 4096;

// Scratch memory for column_sort, for texts of up to `capacity` bytes.
struct ColumnScratch {
    std::uint64_t* items;   // head_capacity(capacity): the heads, as found, then in key order
    std::uint64_t* spare;   // head_capacity(capacity): the heads between radix passes
    std::uint32_t* hist;    // kHistWords
    std::uint32_t* rows;    // row_capacity(capacity)
    std::uint32_t* runs;    // run_capacity(capacity)
    std::uint32_t* group;   // group_capacity
    std::uint32_t* group2;  // group_capacity
    std::uint32_t group_capacity;

    static constexpr std::uint32_t text_capacity(std::uint32_t capacity) {
        return capacity < kMaxText ? capacity : kMaxText;
    }
    // Head arrays have room for one row more than the heads kept.
    static constexpr std::uint32_t head_capacity(std::uint32_t capacity) {
        return (capacity < kMaxHeads ? capacity : kMaxHeads) + kRowBytes + 16;
    }
    // Orders of rows: one entry per member of a sorted cluster, and two vectors' worth of slack.
    static constexpr std::uint32_t row_capacity(std::uint32_t capacity) {
        return (capacity < kMaxChainRows ? capacity : kMaxChainRows) + 32;
    }
    // Runs of heads with equal keys, as (first, count, block) triples.
    static constexpr std::uint32_t run_capacity(std::uint32_t capacity) {
        return 3 * (text_capacity(capacity) / 16 + 64);
    }
    // Entries of group and group2 that column_sort needs for texts of up to `capacity` bytes.
    static constexpr std::uint32_t group_entries(std::uint32_t capacity) {
        return capacity / 4 + 4 * kRowBytes;
    }
};

// Writes the suffix array of text[0 .. n) to sa and returns true, or returns false, with sa and
// the scratch clobbered, when the text is too far from the row shape to be sorted this way
// cheaply. `text` is followed by at least 64 readable bytes of any value; n <= the capacity of
// `scratch`.
using ColumnSortFn = bool (*)(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa,
                              const ColumnScratch& scratch);

// The variants, equal in result: plain C++, and with AVX2 or AVX-512 (F, BW, VL) kernels.
bool column_sort_portable(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa,
                          const ColumnScratch& scratch);
bool column_sort_avx2(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa,
                      const ColumnScratch& scratch);
bool column_sort_avx512(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa,
                        const ColumnScratch& scratch);

// The kernels of the structured sort.
enum class Kernel { portable, avx2, avx512 };

// Every kernel built into the program, the portable one first, whether this CPU runs it or not.
std::span<const Kernel> kernels();
// Built into this program and runnable on this CPU.
bool supported(Kernel kernel);
// Supported and giving the portable kernel's results on a self-test (run once per kernel).
bool self_test(Kernel kernel);
// The kernel that a new SuffixSorter uses: until select() is called, the widest one that passes
// its self-test.
Kernel selected();
// Makes `kernel`, which must pass its self-test, the default. For start-up, before any thread
// sorts.
void select(Kernel kernel);
// The sort function of a supported kernel.
ColumnSortFn column_sort_for(Kernel kernel);

}  // namespace corvanex::suffix
