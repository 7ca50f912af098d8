#pragma once
// Hex text of the node's hash fields and of blue_work, decoded left to right, two digits a byte,
// the first digit of a pair being the high nibble. Upper and lower case are both accepted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "pow/hash256.hpp"

namespace corvane::pow {

// The value of one hex digit, or nothing for any other character.
constexpr std::optional<std::uint8_t> hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// Exactly 64 hex digits. The error text describes the fault without naming the field; callers
// put the field name in front.
Result<Hash256> parse_hash_hex(std::string_view text);

// A variable-length big-endian hex number of at most 64 digits; an odd digit count gets a leading
// zero digit. Leading zero bytes are kept.
struct HexNumber {
    std::array<std::uint8_t, 32> bytes{};
    std::size_t size = 0;
};
Result<HexNumber> parse_hex_number(std::string_view text);

// Lower-case hex of a byte string, two digits per byte in byte order.
std::string to_hex(const std::uint8_t* data, std::size_t len);

}  // namespace corvane::pow
