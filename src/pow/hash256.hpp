#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace corvane::pow {

// 32 bytes in the order in which they are hashed or decoded from hex; never byte-reversed.
struct Hash256 {
    std::array<std::uint8_t, 32> bytes{};

    friend bool operator==(const Hash256&, const Hash256&) = default;
    // 64 lower-case hex digits, two per byte in byte order.
    std::string to_hex() const;
};

}  // namespace corvane::pow
