// SipHash-2-4 written out here rather than taken from libsodium: the loop hashes short prefixes
// with keys that are already 64-bit words, and the library form costs a key serialisation and
// an unrolled-for-generality tail on every call.
#include "siphash.hpp"

#include <bit>
#include <cstring>

namespace corvanex {
namespace {

inline std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
};

}  // namespace

std::uint64_t siphash24(std::uint64_t k0, std::uint64_t k1, const std::uint8_t* data,
                        std::size_t len) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    const std::size_t full = len & ~std::size_t{7};
    for (std::size_t off = 0; off < full; off += 8) s.absorb(load_le64(data + off));

    // The last 0 to 7 bytes and the length byte. With 8 bytes or more, the word that ends at the
    // last byte holds the tail in its top bytes: no byte loop whose exit the length decides.
    std::uint64_t last = static_cast<std::uint64_t>(len & 0xFF) << 56;
    const unsigned tail_bits = 8 * static_cast<unsigned>(len - full);
    if (len >= 8) {
        last |= load_le64(data + len - 8) >> 1 >> (63 - tail_bits);
    } else {
        for (std::size_t k = 0; k < len; ++k) last |= std::uint64_t{data[k]} << (8 * k);
    }
    s.absorb(last);

    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace corvanex
