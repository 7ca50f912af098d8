#pragma once
// SHA-256 over a byte string.

#include <cstddef>
#include <cstdint>

namespace corvanex {

void sha256(std::uint8_t out[32], const void* data, std::size_t len);

}  // namespace corvanex
