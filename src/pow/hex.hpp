#pragma once
// Hex text of the node's hash fields and of blue_work, decoded left to right, two digits a byte,
// the first digit of a pair being the high nibble. Upper and lower case are both accepted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/result.hpp"
#include "pow/hash256.hpp"

namespace corvane::pow {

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

}  // namespace corvane::pow
