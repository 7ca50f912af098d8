#pragma once
// Hexadecimal text of byte strings: two digits a byte, in byte order, the first digit of a pair
// being the high nibble. Written in lower case; read in either case.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The lower-case digit of a value 0 to 15.
constexpr char hex_digit(unsigned nibble) noexcept {
    return "0123456789abcdef"[nibble & 15];
}

// The value of one hex digit, or nothing for any other character.
constexpr std::optional<std::uint8_t> hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// Appends the two digits of every byte.
void append_hex(std::string& out, const std::uint8_t* data, std::size_t size);
std::string to_hex(const std::uint8_t* data, std::size_t size);
// The bytes of a string, such as a serialised message.
std::string to_hex(std::string_view bytes);

// Decodes an even number of digits into out, which has room for digits.size() / 2 bytes. Returns
// the position of the first character that is not a hex digit (out then holds the bytes before
// its pair), or nothing when every character is one.
std::optional<std::size_t> decode_hex(std::string_view digits, std::uint8_t* out);

}  // namespace corvane
