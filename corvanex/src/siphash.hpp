#pragma once
// SipHash-2-4 with a 128-bit key given as two 64-bit halves.

#include <cstddef>
#include <cstdint>

namespace corvanex {

// k0 and k1 are the first and second 8 key bytes read little-endian.
std::uint64_t siphash24(std::uint64_t k0, std::uint64_t k1, const std::uint8_t* data,
                        std::size_t len);

}  // namespace corvanex
