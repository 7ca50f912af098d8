#pragma once
// Suffix arrays of AstroBWTv3 histories, equal entry by entry to libdivsufsort's.
//
// One SuffixSorter per thread: it allocates all its scratch memory once, in the constructor,
// and sort() allocates nothing. Histories go through the row-structured sort; a text that does
// not look like one falls back to a general linear-time construction, with the same result.
// The sort finds the rows that are near-copies of each other in the text itself, at a few
// vector compares per row, so it takes no description of how the history was made.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "suffix/column_sort.hpp"

namespace corvanex {
class HugePageBuffer;
}

namespace corvanex::suffix {

class SuffixSorter {
  public:
    // Longest AstroBWTv3 history: 277 rows of 256 bytes.
    static constexpr std::uint32_t kDefaultCapacity = 70912;
    // Longest text any sorter accepts.
    static constexpr std::uint32_t kMaxCapacity = 1u << 24;

    SuffixSorter() : SuffixSorter(kDefaultCapacity) {}
    // For texts of up to `capacity` bytes; capacity <= kMaxCapacity.
    explicit SuffixSorter(std::uint32_t capacity);
    ~SuffixSorter();
    SuffixSorter(const SuffixSorter&) = delete;
    SuffixSorter& operator=(const SuffixSorter&) = delete;

    // Writes the suffix array of text[0 .. n) to sa[0 .. n): the start offsets of all suffixes
    // in ascending order (unsigned bytes; a proper prefix sorts first). n <= capacity().
    void sort(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa);

    // The same, for a text followed by at least kPadding readable bytes of any value: saves
    // copying the text.
    static constexpr std::uint32_t kPadding = 64;
    void sort_padded(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa);

    // The same result by the general construction alone.
    void sort_general(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa);

    // Whether the last sort() had to fall back to the general construction.
    bool last_fell_back() const { return fell_back_; }

    // Sorts with the given kernel of the structured sort from now on, instead of the selected
    // one; the processor must support it.
    void use_kernel(Kernel kernel);

    std::uint32_t capacity() const { return capacity_; }
    // Scratch memory owned by this sorter.
    std::size_t memory_bytes() const;

  private:
    struct Buffers;

    const std::uint8_t* pad_text(const std::uint8_t* text, std::uint32_t n);

    std::uint32_t capacity_;
    std::size_t bytes_ = 0;
    std::unique_ptr<HugePageBuffer> arena_;
    std::unique_ptr<Buffers> buffers_;
    ColumnSortFn column_sort_;
    bool fell_back_ = false;
};

}  // namespace corvanex::suffix
