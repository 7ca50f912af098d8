#include "log/format.hpp"

#include <cstdio>

namespace corvane::log {
namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::system_clock;

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kGrey = "\x1b[90m";

std::string_view level_colour(Level level) {
    switch (level) {
        case Level::Error:
            return "\x1b[1;31m";
        case Level::Warn:
            return "\x1b[33m";
        case Level::Info:
            return "\x1b[32m";
        case Level::Debug:
            return "\x1b[34m";
        case Level::Trace:
            return "\x1b[36m";
        case Level::Off:
            break;
    }
    return {};
}

struct CivilTime {
    int year;
    unsigned month, day, hour, minute, second, millisecond;
};

// Breaks a time point (already shifted into the wanted zone) into calendar fields.
CivilTime civil(system_clock::time_point time) {
    const auto ms = floor<milliseconds>(time);
    // Rounding down instead of toward zero keeps the time of day non-negative before 1970: 1 ms
    // before the epoch becomes 23:59:59.999 of the previous day.
    const auto day = floor<days>(ms);
    const std::chrono::year_month_day ymd{sys_days{day}};
    const std::chrono::hh_mm_ss hms{ms - day};
    return {int(ymd.year()),
            unsigned(ymd.month()),
            unsigned(ymd.day()),
            unsigned(hms.hours().count()),
            unsigned(hms.minutes().count()),
            unsigned(hms.seconds().count()),
            unsigned(hms.subseconds().count())};
}

// Pads only; text longer than the width is kept whole.
void pad_right(std::string& out, std::string_view text, std::size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
        case Level::Off:
            break;
    }
    return "OFF";
}

std::string format_standard(Level level, std::string_view target, std::string_view message,
                            system_clock::time_point time, bool colour) {
    const CivilTime t = civil(time);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT%02u:%02u:%02uZ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);

    std::string out;
    out.reserve(48 + target.size() + message.size());
    if (colour)
        out.append(kGrey).append("[").append(kReset);
    else
        out += '[';
    out += stamp;
    out += ' ';
    const std::string_view name = level_name(level);
    if (colour) {
        out.append(level_colour(level)).append(name).append(kReset);
        if (name.size() < 5) out.append(5 - name.size(), ' ');
    } else {
        pad_right(out, name, 5);
    }
    if (!target.empty()) {
        out += ' ';
        out += target;
    }
    if (colour)
        out.append(kGrey).append("]").append(kReset).append(" ");
    else
        out += "] ";

    for (char c : message) {
        out += c;
        if (c == '\n') out.append(4, ' ');
    }
    out += '\n';
    return out;
}

std::string format_alternative(Level level, std::string_view message, system_clock::time_point time,
                               seconds utc_offset) {
    const CivilTime t = civil(time + utc_offset);
    const long long offset_minutes = utc_offset.count() / 60;
    const char sign = offset_minutes < 0 ? '-' : '+';
    const long long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    const std::string_view name = level_name(level);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02u %02u:%02u:%02u.%03u%c%02lld:%02lld [%5.*s] ",
                  t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond, sign,
                  magnitude / 60, magnitude % 60, int(name.size()), name.data());

    std::string out;
    out.reserve(40 + message.size());
    out += stamp;
    out += message;
    out += '\n';
    return out;
}

}  // namespace corvane::log
