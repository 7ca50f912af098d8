#include "common/hex.hpp"

namespace corvane {

void append_hex(std::string& out, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out += hex_digit(data[i] >> 4);
        out += hex_digit(data[i]);
    }
}

std::string to_hex(const std::uint8_t* data, std::size_t size) {
    std::string s;
    s.reserve(2 * size);
    append_hex(s, data, size);
    return s;
}

std::string to_hex(std::string_view bytes) {
    return to_hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::optional<std::size_t> decode_hex(std::string_view digits, std::uint8_t* out) {
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const auto hi = hex_digit_value(digits[i]);
        if (!hi) return i;
        const auto lo = hex_digit_value(digits[i + 1]);
        if (!lo) return i + 1;
        out[i / 2] = static_cast<std::uint8_t>(*hi << 4 | *lo);
    }
    return std::nullopt;
}

}  // namespace corvane
