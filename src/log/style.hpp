#pragma once
// Whether log lines are coloured: "auto" (only when standard error is a terminal), "always" or
// "never".

#include <optional>
#include <string_view>

namespace corvane::log {

enum class ColourChoice { Auto, Always, Never };

// Accepts "auto", "always" and "never" in any letter case.
std::optional<ColourChoice> parse_colour_choice(std::string_view text);

constexpr bool use_colour(ColourChoice choice, bool is_terminal) {
    return choice == ColourChoice::Always || (choice == ColourChoice::Auto && is_terminal);
}

}  // namespace corvane::log
