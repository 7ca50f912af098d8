#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>

#include "pow/hash256.hpp"

namespace corvane::pow {

// Unsigned 256-bit integer; limb 0 is the least significant.
struct U256 {
    std::array<std::uint64_t, 4> limbs{};

    static constexpr U256 from_limbs(std::uint64_t l0, std::uint64_t l1, std::uint64_t l2,
                                     std::uint64_t l3) {
        return U256{{l0, l1, l2, l3}};
    }
    // Bytes 0..7 are limb 0 (little-endian), bytes 24..31 limb 3.
    static U256 from_le_bytes(const std::uint8_t bytes[32]);
    static U256 from_hash(const Hash256& h) { return from_le_bytes(h.bytes.data()); }

    // Bits moved beyond bit 255 are lost; a shift of 256 or more gives 0.
    U256 shl(unsigned bits) const;

    friend constexpr std::strong_ordering operator<=>(const U256& a, const U256& b) {
        for (int i = 3; i >= 0; --i) {
            if (a.limbs[i] != b.limbs[i]) return a.limbs[i] <=> b.limbs[i];
        }
        return std::strong_ordering::equal;
    }
    friend constexpr bool operator==(const U256&, const U256&) = default;

    // 64 hex digits, most significant first.
    std::string to_hex() const;
};

}  // namespace corvane::pow
