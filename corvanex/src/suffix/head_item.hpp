#pragma once
// A head of the row-structured sort packed into 64 bits, as the sort keeps it from the row scan
// to the block writes. Included by the sort and its kernels; everything here is file-local.

#include <cstdint>

#include "suffix/column_sort.hpp"

namespace corvanex::suffix {
namespace {

// A head found in the text: its key (the first three bytes) in the upper 24 bits, then its
// position (17 bits), its cluster size (8 bits) and where its chain's order of rows starts in
// the scratch array `rows` (15 bits).
constexpr int kKeyShift = 40;
constexpr int kPosShift = 23;
constexpr int kSizeShift = 15;
inline std::uint64_t make_item(std::uint32_t key, std::uint32_t pos, std::uint32_t size,
                               std::uint32_t chain) {
    return (std::uint64_t{key} << kKeyShift) | (std::uint64_t{pos} << kPosShift) |
           (std::uint64_t{size} << kSizeShift) | chain;
}
inline std::uint32_t item_key(std::uint64_t x) {
    return static_cast<std::uint32_t>(x >> kKeyShift);
}
inline std::uint32_t item_pos(std::uint64_t x) {
    return static_cast<std::uint32_t>(x >> kPosShift) & (kMaxText - 1);
}
inline std::uint32_t item_size(std::uint64_t x) {
    return static_cast<std::uint32_t>(x >> kSizeShift) & 0xFF;
}
inline std::uint32_t item_chain(std::uint64_t x) {
    return static_cast<std::uint32_t>(x) & (kMaxChainRows - 1);
}

}  // namespace
}  // namespace corvanex::suffix
