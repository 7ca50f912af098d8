#pragma once
// Hex helpers shared by the corvanex tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/hex.hpp"

namespace corvanex::testing {

using corvane::to_hex;

// Characters other than hex digits (blanks between bytes) are skipped.
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::string digits;
    for (char c : hex)
        if (corvane::hex_digit_value(c)) digits += c;
    std::vector<std::uint8_t> out(digits.size() / 2);
    corvane::decode_hex(digits, out.data());
    return out;
}

}  // namespace corvanex::testing
