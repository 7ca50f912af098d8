/*
 * Converts between hex text and bytes. Both parsers check the length before decoding, because the
 * pair decoder they share writes into a 32-byte array without a bound of its own.
 */
#include "pow/hex.hpp"

namespace corvane::pow {
namespace {

// Decodes an even number of digits into out; returns the position of the first bad character.
std::optional<std::size_t> decode_pairs(std::string_view digits, std::uint8_t* out) {
    // An odd size would make the last step read past the end of digits, so callers pass an even
    // one; an empty text decodes to nothing and succeeds.
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const auto hi = hex_digit_value(digits[i]);
        if (!hi) return i;
        const auto lo = hex_digit_value(digits[i + 1]);
        if (!lo) return i + 1;
        // "a7" gives 10 << 4 | 7 = 167.
        out[i / 2] = static_cast<std::uint8_t>(*hi << 4 | *lo);
    }
    return std::nullopt;
}

Error bad_character(std::size_t position) {
    return Error{"has a character that is not a hex digit at position " + std::to_string(position)};
}

}  // namespace

Result<Hash256> parse_hash_hex(std::string_view text) {
    if (text.size() != 64) {
        return Error{"has " + std::to_string(text.size()) + " characters instead of 64 hex digits"};
    }
    Hash256 h;
    if (const auto bad = decode_pairs(text, h.bytes.data())) return bad_character(*bad);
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
        // For "abc" the byte 0a is already stored, and "bc" follows in the next one.
        pos = 1;
    }
    // Adding pos turns the decoder's position into one within the whole text.
    if (const auto bad = decode_pairs(text.substr(pos), out)) return bad_character(pos + *bad);
    // Rounds up, so 5 digits fill 3 bytes; an empty text gives size 0 and no error.
    n.size = (text.size() + 1) / 2;
    return n;
}

std::string to_hex(const std::uint8_t* data, std::size_t len) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s(2 * len, '0');
    for (std::size_t i = 0; i < len; ++i) {
        s[2 * i] = kDigits[data[i] >> 4];
        s[2 * i + 1] = kDigits[data[i] & 15];
    }
    return s;
}

}  // namespace corvane::pow
