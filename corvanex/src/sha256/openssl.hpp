#pragma once
// Single-message SHA-256 through OpenSSL's libcrypto, whose block function picks the CPU's best
// instructions (SHA extensions, AVX2 with BMI2, SSSE3). Only its stack-context low-level calls are
// used: no allocation, no lock.

#include <cstddef>
#include <cstdint>

#include "sha256/constants.hpp"

namespace corvanex::sha256 {

void compress_openssl(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t nblocks);
void hash_openssl(const std::uint8_t* msg, std::size_t len, std::uint8_t out[digest_size]);

}  // namespace corvanex::sha256
