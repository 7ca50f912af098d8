/*
 * Declares the hash that seeds both running hashes and digests block prefixes in the main loop.
 */
#pragma once
// FNV-1a, 64-bit.

#include <cstddef>
#include <cstdint>

namespace corvanex {

inline constexpr std::uint64_t kFnv1a64Offset = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ULL;

std::uint64_t fnv1a64(const std::uint8_t* data, std::size_t len);

}  // namespace corvanex
