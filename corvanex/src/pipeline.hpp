#pragma once
// The stages after the loop, with the suffix sorter and the digest of the suffix array passed
// in, so that faster ones can replace the reference pair without changing the pipeline.

#include <cstdint>

#include "history.hpp"

namespace corvanex {

// Writes the suffix array of text[0 .. n) to sa; returns 0 on success.
using SuffixSortFn = int (*)(const std::uint8_t* text, std::int32_t* sa, std::int32_t n);
// SHA-256 over sa[0 .. n) written as 4-byte little-endian integers.
using SuffixDigestFn = void (*)(std::uint8_t out[32], const std::int32_t* sa, std::uint32_t n);

int divsufsort_sort(const std::uint8_t* text, std::int32_t* sa, std::int32_t n);
void sha256_suffix_array(std::uint8_t out[32], const std::int32_t* sa, std::uint32_t n);

// Stages 6 to 8 on a finished history; `sa` holds at least hist.sort_len entries. A sorter
// that fails stops the program.
void hash_history(std::uint8_t out[32], const History& hist, std::int32_t* sa, SuffixSortFn sort,
                  SuffixDigestFn digest);

}  // namespace corvanex
