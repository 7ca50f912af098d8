#pragma once
// The two log line formats, as pure functions of the record and the clock reading, so that the
// exact bytes can be checked in tests.

#include <chrono>
#include <string>
#include <string_view>

#include "log/log.hpp"

namespace corvane::log {

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for Level::Off, which no record carries).
std::string_view level_name(Level level);

// Standard format: "[2024-05-01T12:03:07Z INFO  target] message\n", time in UTC with whole
// seconds. Continuation lines of the message are indented by 4 blanks. With colour, the level name
// is coloured by level and the two brackets are dim grey; the text itself is unchanged.
std::string format_standard(Level level, std::string_view target, std::string_view message,
                            std::chrono::system_clock::time_point time, bool colour);

// Alternative format: "2024-05-01 14:03:07.215+02:00 [ INFO] message\n", time in the local zone
// whose offset from UTC at that instant is utc_offset. No target, no colour, message unchanged.
std::string format_alternative(Level level, std::string_view message,
                               std::chrono::system_clock::time_point time,
                               std::chrono::seconds utc_offset);

}  // namespace corvane::log
