#pragma once
// The value parser of --devfund-percent: a percentage with up to two digits after the dot, turned
// into an integer number of hundredths of a percent ("1.5" -> 150, "99.99" -> 9999).

#include <cstdint>
#include <string_view>

#include "common/result.hpp"

namespace corvane::cli {

inline constexpr std::string_view kDevfundPercentError =
    "devfund-percent should be --devfund-percent=XX.YY up to 2 numbers after the dot";

// The integer part has at most two characters and the fraction one or two, each an unsigned
// decimal with an optional leading '+'. Any other text fails with kDevfundPercentError.
Result<std::uint16_t> parse_devfund_percent(std::string_view text);

}  // namespace corvane::cli
