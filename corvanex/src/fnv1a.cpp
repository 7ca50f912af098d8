/*
 * Folds bytes into a 64-bit FNV-1a hash; empty input yields the starting offset.
 */
#include "fnv1a.hpp"

namespace corvanex {

std::uint64_t fnv1a64(const std::uint8_t* data, std::size_t len) {
    std::uint64_t h = kFnv1a64Offset;
    for (std::size_t k = 0; k < len; ++k) h = (h ^ data[k]) * kFnv1a64Prime;
    return h;
}

}  // namespace corvanex
