/*
 * Pins the exact text of the two log line layouts, the standard one in UTC and the alternative one
 * in local time. The formatters receive the time, and the alternative one also the UTC offset, as
 * arguments, so the results do not depend on the clock or time zone of the machine. Any change to
 * spacing, padding or colour codes fails here.
 */
#include "log/format.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace corvane::log {
namespace {

using namespace std::chrono;

// 2024-05-01T12:03:07.215Z
const system_clock::time_point kTime =
    sys_days{year{2024} / May / 1} + hours{12} + minutes{3} + seconds{7} + milliseconds{215};

// Levels are padded on the right to five characters, and the space after them goes away with an
// empty target, which gives "INFO ]". The 215 milliseconds are dropped, not rounded.
TEST(StandardFormat, FieldsInOrderWithPaddedLevel) {
    const struct {
        Level level;
        const char* target;
        const char* line;
    } cases[] = {
        {Level::Info, "corvane_miner::client",
         "[2024-05-01T12:03:07Z INFO  corvane_miner::client] Registered\n"},
        {Level::Warn, "corvane_miner", "[2024-05-01T12:03:07Z WARN  corvane_miner] Registered\n"},
        {Level::Error, "corvane_miner", "[2024-05-01T12:03:07Z ERROR corvane_miner] Registered\n"},
        {Level::Debug, "t", "[2024-05-01T12:03:07Z DEBUG t] Registered\n"},
        {Level::Trace, "t", "[2024-05-01T12:03:07Z TRACE t] Registered\n"},
        {Level::Info, "", "[2024-05-01T12:03:07Z INFO ] Registered\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_standard(c.level, c.target, "Registered", kTime, false), c.line);
}

TEST(StandardFormat, ContinuationLinesAreIndented) {
    // Four spaces set continuation lines apart from new records, which start with a bracket.
    EXPECT_EQ(format_standard(Level::Info, "t", "first\nsecond\nthird", kTime, false),
              "[2024-05-01T12:03:07Z INFO  t] first\n    second\n    third\n");
}

TEST(StandardFormat, ColourTouchesOnlyLevelAndBrackets) {
    const std::string line = format_standard(Level::Error, "t", "boom", kTime, true);
    EXPECT_EQ(
        line,
        "\x1b[90m[\x1b[0m2024-05-01T12:03:07Z \x1b[1;31mERROR\x1b[0m t\x1b[90m]\x1b[0m boom\n");
    // The padding of INFO comes after the reset code, so it is not coloured.
    EXPECT_EQ(format_standard(Level::Info, "t", "m", kTime, true),
              "\x1b[90m[\x1b[0m2024-05-01T12:03:07Z \x1b[32mINFO\x1b[0m  t\x1b[90m]\x1b[0m m\n");
}

// The offset can move the date as well: 12:03 minus 12:30 is 23:33 on the day before, and plus
// 14:00 is 02:03 on the day after. Here levels are padded on the left.
TEST(AlternativeFormat, LocalTimeWithMillisecondsAndOffset) {
    const struct {
        Level level;
        seconds offset;
        const char* line;
    } cases[] = {
        {Level::Info, hours{2}, "2024-05-01 14:03:07.215+02:00 [ INFO] Registered\n"},
        {Level::Warn, seconds{0}, "2024-05-01 12:03:07.215+00:00 [ WARN] Registered\n"},
        {Level::Error, -(hours{12} + minutes{30}),
         "2024-04-30 23:33:07.215-12:30 [ERROR] Registered\n"},
        {Level::Debug, hours{5} + minutes{45},
         "2024-05-01 17:48:07.215+05:45 [DEBUG] Registered\n"},
        {Level::Trace, hours{14}, "2024-05-02 02:03:07.215+14:00 [TRACE] Registered\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_alternative(c.level, "Registered", kTime, c.offset), c.line);
}

TEST(AlternativeFormat, ZeroPaddedFieldsAndUnchangedContinuation) {
    // Single-digit values show the padding, with 5 ms written as .005. Unlike the standard format,
    // this one does not indent the second line.
    const auto early = sys_days{year{2025} / January / 2} + hours{3} + seconds{4} + milliseconds{5};
    EXPECT_EQ(format_alternative(Level::Info, "a\nb", early, seconds{0}),
              "2025-01-02 03:00:04.005+00:00 [ INFO] a\nb\n");
}

}  // namespace
}  // namespace corvane::log
