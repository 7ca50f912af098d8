#pragma once
// SHA-256 over one byte string, through OpenSSL: the reference path's digest. The multi-message
// kernels of the fast path are in sha256/.

#include <cstddef>
#include <cstdint>

namespace corvanex {

void sha256_digest(std::uint8_t out[32], const void* data, std::size_t len);

}  // namespace corvanex
