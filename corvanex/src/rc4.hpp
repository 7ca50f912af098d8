#pragma once
// RC4 stream cipher: a key schedule and an in-place keystream XOR that continues where the
// previous call stopped.

#include <cstddef>
#include <cstdint>

namespace corvanex {

// The permutation is held one entry per 32-bit word: byte-wide entries make the hand-scheduled
// pass about 10 % slower. Every entry is below 256.
struct Rc4State {
    std::uint32_t s[256];
    std::uint8_t i;
    std::uint8_t j;

    bool operator==(const Rc4State&) const = default;
};

// Key schedule for a key of 1 to 256 bytes; leaves i = j = 0.
void rc4_init(Rc4State& st, const std::uint8_t* key, std::size_t key_len);

// data[k] ^= the next keystream byte, for k = 0 .. len-1.
void rc4_xor(Rc4State& st, std::uint8_t* data, std::size_t len);

// rc4_init with a 256-byte key, scheduled by hand on x86-64 (rc4_init elsewhere).
void rc4_init256_fast(Rc4State& st, const std::uint8_t key[256]);

// The same as rc4_xor, scheduled by hand on x86-64 (rc4_xor elsewhere).
void rc4_xor_fast(Rc4State& st, std::uint8_t* data, std::size_t len);

// rc4_xor_fast over 256 bytes, returning FNV-1a 64 of the result: each eight bytes are hashed as
// they come out, so the hash's chain runs beside the keystream's.
std::uint64_t rc4_xor256_fnv1a64(Rc4State& st, std::uint8_t data[256]);

// rc4_xor256_fnv1a64 for two states at i = 0 at once: data[k] and fnv[k] for *st[k], k < 2.
void rc4_xor256_fnv1a64_pair(Rc4State* const st[2], std::uint8_t* const data[2],
                             std::uint64_t fnv[2]);

// The next 256 keystream bytes into ks, and FNV-1a 64 of data[0 .. len), computed together so
// that the two chains overlap. len <= 256.
std::uint64_t rc4_keystream_fnv1a64(Rc4State& st, std::uint8_t ks[256], const std::uint8_t* data,
                                    std::size_t len);

// Several independent states at once: ks[k] = the next 256 keystream bytes of *st[k] and
// fnv[k] = FNV-1a 64 of data[k][0 .. len[k]) (len[k] <= 256), for k < count <= kMaxRc4Streams.
// One stream waits on its own loads and stores; side by side, the streams fill each other's
// waits.
inline constexpr std::size_t kMaxRc4Streams = 2;
void rc4_keystreams_fnv1a64(Rc4State* const st[], std::uint8_t (*ks)[256],
                            const std::uint8_t* const data[], const std::size_t len[],
                            std::uint64_t fnv[], std::size_t count);

}  // namespace corvanex
