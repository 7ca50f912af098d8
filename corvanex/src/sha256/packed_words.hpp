#pragma once
// Messages of 32-bit words below 2^17 kept in 17 bits each, as the batch hasher keeps its suffix
// arrays between sorting and hashing: the low 16 bits of word k in low[k], bit 16 in bit k % 16
// of high[k / 16]. Their digest is SHA-256 over the words as 4-byte little-endian integers, the
// same as over the unpacked array; packed, 32 suffix arrays take the memory of 17.

#include <cstddef>
#include <cstdint>

#include "sha256/constants.hpp"
#include "sha256/lanes.hpp"

namespace corvanex::sha256 {

struct PackedWords {
    const std::uint16_t* low;   // packed_low_entries(count) entries
    const std::uint16_t* high;  // packed_high_entries(count) entries
    std::size_t count;          // words
};

inline constexpr std::size_t packed_low_entries(std::size_t n) {
    return (n + 15) / 16 * 16;
}
inline constexpr std::size_t packed_high_entries(std::size_t n) {
    return (n + 15) / 16;
}

// Packs words[0 .. n), each below 2^17, into low[0 .. packed_low_entries(n)) and
// high[0 .. packed_high_entries(n)); the entries past n are zero. With AVX-512 where the CPU
// has it.
void pack_words(const std::int32_t* words, std::size_t n, std::uint16_t* low, std::uint16_t* high);
void pack_words_portable(const std::int32_t* words, std::size_t n, std::uint16_t* low,
                         std::uint16_t* high);

// Word k of a packed message.
inline std::uint32_t packed_word(const PackedWords& m, std::size_t k) {
    return m.low[k] | (((m.high[k / 16] >> (k % 16)) & 1u) << 16);
}

// The digests of msgs[0 .. count) through a 32-lane kernel over packed words, 32 messages at a
// time, and a 16-lane one for the last 16 or fewer of each 32 still at work; each lane's last
// words and padding go through `finish`.
void hash_packed_lanes(void (*wide)(PackedLanes<32>&, std::size_t),
                       void (*narrow)(PackedLanes<16>&, std::size_t), BlockKernel finish,
                       const PackedWords msgs[], std::size_t count,
                       std::uint8_t (*digests)[digest_size]);

}  // namespace corvanex::sha256
