/*
 * Converts percentage text to hundredths by splitting it at the dot and parsing both halves as
 * small integers, which avoids floating-point rounding. Lengths are checked before the digits are
 * read, and every failure returns the same error.
 */
#include "cli/devfund_percent.hpp"

#include <optional>
#include <string>

namespace corvane::cli {
namespace {

struct Part {
    unsigned value;
    std::size_t digits;
};

// An optional '+' followed by one or more decimal digits.
std::optional<Part> parse_part(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // There is no overflow check here: callers must limit the length, as parse_devfund_percent
        // does with two characters.
        value = value * 10 + unsigned(c - '0');
    }
    return Part{value, text.size()};
}

}  // namespace

Result<std::uint16_t> parse_devfund_percent(std::string_view text) {
    const Error error{std::string(kDevfundPercentError)};

    const auto dot = text.find('.');
    const std::string_view integer_text = text.substr(0, dot);
    const bool has_fraction = dot != std::string_view::npos;
    const std::string_view fraction_text = has_fraction ? text.substr(dot + 1) : "0";
    if (fraction_text.find('.') != std::string_view::npos) return error;

    // A sign counts towards the length, so "+9" passes and "+10" does not.
    if (integer_text.size() > 2) return error;
    if (fraction_text.empty() || fraction_text.size() > 2) return error;

    const auto fraction = parse_part(fraction_text);
    const auto integer = parse_part(integer_text);
    if (!fraction || !integer) return error;
    if (fraction->value > 99 || integer->value > 99) return error;

    // One digit after the dot counts tenths, two count hundredths.
    const unsigned hundredths = fraction->digits == 1 ? fraction->value * 10 : fraction->value;
    // "1.5" gives 100 + 50 and "1.05" gives 100 + 5; the largest result, 9999, fits 16 bits.
    return static_cast<std::uint16_t>(integer->value * 100 + hundredths);
}

}  // namespace corvane::cli
