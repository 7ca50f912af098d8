#include "pow/hex.hpp"

#include "common/hex.hpp"

namespace corvane::pow {
namespace {

Error bad_character(std::size_t position) {
    return Error{"has a character that is not a hex digit at position " + std::to_string(position)};
}

}  // namespace

Result<Hash256> parse_hash_hex(std::string_view text) {
    if (text.size() != 64) {
        return Error{"has " + std::to_string(text.size()) + " characters instead of 64 hex digits"};
    }
    Hash256 h;
    if (const auto bad = decode_hex(text, h.bytes.data())) return bad_character(*bad);
    return h;
}

Result<HexNumber> parse_hex_number(std::string_view text) {
    if (text.size() > 64) {
        return Error{"has " + std::to_string(text.size()) + " digits, more than 64"};
    }
    HexNumber n;
    std::uint8_t* out = n.bytes.data();
    std::size_t pos = 0;
    if (text.size() % 2 == 1) {
        // The implied leading zero digit pairs with the first digit.
        const auto lo = hex_digit_value(text[0]);
        if (!lo) return bad_character(0);
        *out++ = *lo;
        pos = 1;
    }
    if (const auto bad = decode_hex(text.substr(pos), out)) return bad_character(pos + *bad);
    n.size = (text.size() + 1) / 2;
    return n;
}

}  // namespace corvane::pow
