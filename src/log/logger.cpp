/*
 * Builds the logger from options and environment values, and turns records into finished lines.
 * build_logger layers the settings and collects a warning for whatever it could not use; the
 * Logger it returns is then queried through render, which filters first and formats only what
 * passes.
 */
#include "log/logger.hpp"

#include <ctime>

#include "log/format.hpp"
#include "log/style.hpp"

namespace corvane::log {
namespace {

// The local zone's offset from UTC at the given instant.
std::chrono::seconds utc_offset_at(std::chrono::system_clock::time_point now) {
    // The offset is looked up for the record's own instant, so it follows daylight saving changes.
    // tm_gmtoff is in seconds east of UTC; if the conversion fails, the offset is zero and times
    // appear in UTC.
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return std::chrono::seconds{0};
    return std::chrono::seconds{local.tm_gmtoff};
}

}  // namespace

// Colour is kept only for the standard format, so colour() reports false for the alternative one
// whatever was asked. max_level_ reads the filter_ member, not the moved-from parameter, and
// therefore must stay declared after filter_.
Logger::Logger(Filter filter, LineFormat format, bool colour)
    : filter_(std::move(filter)),
      format_(format),
      colour_(colour && format == LineFormat::Standard),
      max_level_(filter_.max_level()) {}

std::optional<std::string> Logger::render(Level level, std::string_view target,
                                          std::string_view message,
                                          std::chrono::system_clock::time_point now) const {
    // The level and target test runs first, so the message is matched only for records that pass
    // it.
    if (!enabled(level, target) || !filter_.message_matches(message)) return std::nullopt;
    if (format_ == LineFormat::Alternative)
        return format_alternative(level, message, now, utc_offset_at(now));
    return format_standard(level, target, message, now, colour_);
}

LoggerSetup build_logger(bool debug, bool altlogs, const char* filter_spec, const char* style,
                         bool stderr_is_terminal) {
    std::vector<std::string> warnings;

    // The default level goes in first, so that the directives of filter_spec apply on top of it.
    Filter filter(debug ? Level::Debug : Level::Info);
    if (filter_spec != nullptr) {
        for (std::string& w : filter.apply(filter_spec))
            warnings.push_back("warning: " + std::string(kFilterVariable) + ": " + std::move(w));
    }

    ColourChoice choice = ColourChoice::Auto;
    if (style != nullptr) {
        if (auto parsed = parse_colour_choice(style)) {
            choice = *parsed;
        } else {
            // An unknown style is not fatal: choice stays Auto and the caller gets the warning.
            warnings.push_back("warning: " + std::string(kStyleVariable) + ": invalid style '" +
                               style + "' (expected auto, always or never), using auto");
        }
    }

    const LineFormat format = altlogs ? LineFormat::Alternative : LineFormat::Standard;
    return {Logger(std::move(filter), format, use_colour(choice, stderr_is_terminal)),
            std::move(warnings)};
}

}  // namespace corvane::log
