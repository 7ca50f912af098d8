/*
 * Turns a 32-byte input into a 32-byte hash by building a history, then sorting and hashing it in
 * one call.
 */
#include <corvanex/astrobwtv3.hpp>
#include <memory>

#include "history.hpp"
#include "pipeline.hpp"

namespace corvanex {

void astrobwtv3_hash(std::uint8_t out[32], const std::uint8_t in[32]) {
    History hist;  // about 100 KB of the caller's stack
    build_history(in, hist);
    // build_history has to run first, because it sets sort_len.
    const auto sa = std::make_unique_for_overwrite<std::int32_t[]>(hist.sort_len);
    hash_history(out, hist, sa.get(), divsufsort_sort, sha256_suffix_array);
}

}  // namespace corvanex
