/*
 * Declares a seeded 64-bit hash of len bytes at data.
 */
#pragma once
// XXH64.

#include <cstddef>
#include <cstdint>

namespace corvanex {

std::uint64_t xxh64(const std::uint8_t* data, std::size_t len, std::uint64_t seed);

}  // namespace corvanex
