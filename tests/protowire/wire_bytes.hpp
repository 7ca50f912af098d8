#pragma once
// Byte strings written as hexadecimal text in tests ("BA 42 00"), and back for failure messages.

#include <cstdint>
#include <string>
#include <string_view>

namespace protowire::testing {

inline std::string hex_bytes(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return c - 'A' + 10;
    };
    std::string out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ') continue;
        if (high < 0) {
            high = nibble(c);
        } else {
            out.push_back(static_cast<char>(high << 4 | nibble(c)));
            high = -1;
        }
    }
    return out;
}

inline std::string to_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

// The hexadecimal text of plain characters, for splicing text into a hex_bytes() pattern.
inline std::string text_hex(std::string_view text) {
    return to_hex(text);
}

}  // namespace protowire::testing
