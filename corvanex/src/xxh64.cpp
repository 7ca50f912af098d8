/*
 * Computes a seeded 64-bit hash by handing all arguments unchanged to xxHash.
 */
#include "xxh64.hpp"

#include <xxhash.h>

namespace corvanex {

std::uint64_t xxh64(const std::uint8_t* data, std::size_t len, std::uint64_t seed) {
    return XXH64(data, len, seed);
}

}  // namespace corvanex
