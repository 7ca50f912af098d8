#pragma once
// Salsa20/20 keystream.

#include <cstddef>
#include <cstdint>

namespace corvanex {

// The first `len` keystream bytes for `key` and the 8-byte `nonce`, block counter starting at 0.
void salsa20_keystream(std::uint8_t* out, std::size_t len, const std::uint8_t key[32],
                       const std::uint8_t nonce[8]);

}  // namespace corvanex
