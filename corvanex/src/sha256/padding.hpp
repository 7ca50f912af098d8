#pragma once
// Message padding and digest output, shared by every kernel's driver.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sha256/constants.hpp"

namespace corvanex::sha256 {

// Writes the last one or two blocks of a message of `total_len` bytes into `out`: its final
// `total_len % 64` bytes (taken from `tail`), the 0x80 marker, zeros and the 64-bit big-endian bit
// length. Returns the number of blocks written.
inline std::size_t pad_tail(const std::uint8_t* tail, std::uint64_t total_len,
                            std::uint8_t out[2 * block_size]) {
    const std::size_t rem = static_cast<std::size_t>(total_len % block_size);
    const std::size_t blocks = rem < block_size - 8 ? 1 : 2;
    const std::size_t end = blocks * block_size;
    if (rem != 0) std::memcpy(out, tail, rem);
    out[rem] = 0x80;
    std::memset(out + rem + 1, 0, end - 8 - rem - 1);
    const std::uint64_t bits = total_len << 3;
    for (int i = 0; i < 8; ++i) out[end - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return blocks;
}

inline void store_digest(const std::uint32_t state[8], std::uint8_t out[digest_size]) {
    for (int i = 0; i < 8; ++i) {
        out[4 * i + 0] = static_cast<std::uint8_t>(state[i] >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
    }
}

}  // namespace corvanex::sha256
