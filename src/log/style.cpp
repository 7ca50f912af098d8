/*
 * Turns a style word into a colour choice by comparing a lowercased copy, so "ALWAYS" gives
 * Always; other words give nothing.
 */
#include "log/style.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace corvane::log {

std::optional<ColourChoice> parse_colour_choice(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "auto") return ColourChoice::Auto;
    if (lower == "always") return ColourChoice::Always;
    if (lower == "never") return ColourChoice::Never;
    return std::nullopt;
}

}  // namespace corvane::log
