#pragma once
// Byte strings written as hexadecimal text in tests ("BA 42 00"), and back for failure messages.

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/hex.hpp"

namespace protowire::testing {

// Blanks between the digits are skipped.
inline std::string hex_bytes(std::string_view hex) {
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    std::string out(digits.size() / 2, '\0');
    corvane::decode_hex(digits, reinterpret_cast<std::uint8_t*>(out.data()));
    return out;
}

// Upper-case digits, a blank between bytes: "30 FF 01".
inline std::string to_hex(std::string_view bytes) {
    const std::string digits = corvane::to_hex(bytes);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (i > 0) out += ' ';
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(digits[i])));
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(digits[i + 1])));
    }
    return out;
}

// The hexadecimal text of plain characters, for splicing text into a hex_bytes() pattern.
inline std::string text_hex(std::string_view text) {
    return to_hex(text);
}

}  // namespace protowire::testing
