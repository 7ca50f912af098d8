/*
 * Checks how the command-line options, the two environment settings and the terminal state combine
 * into one logger. build_logger takes all of them as arguments, with nullptr for an unset
 * variable, so no test touches the real environment. It returns the logger together with warnings
 * about settings it could not read. Most checks then call render, which yields the finished line,
 * or nothing when the record is filtered out.
 */
#include "log/logger.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace corvane::log {
namespace {

// A fixed time, so that rendering does not depend on the clock.
const auto kNow = std::chrono::system_clock::time_point{} + std::chrono::hours{24 * 365 * 54};

// Covers the level, the target and the message regex together, since render applies them all.
bool writes(const Logger& logger, Level level, std::string_view target,
            std::string_view msg = "m") {
    return logger.render(level, target, msg, kNow).has_value();
}

TEST(BuildLogger, DefaultLevelFollowsDebugOption) {
    const Logger plain = build_logger(false, false, nullptr, nullptr, false).logger;
    EXPECT_TRUE(writes(plain, Level::Error, kMiner));
    EXPECT_TRUE(writes(plain, Level::Warn, kMiner));
    EXPECT_TRUE(writes(plain, Level::Info, kMiner));
    EXPECT_FALSE(writes(plain, Level::Debug, kMiner));
    EXPECT_FALSE(plain.enabled(Level::Debug, "anything"));

    const Logger debug = build_logger(true, false, nullptr, nullptr, false).logger;
    EXPECT_TRUE(writes(debug, Level::Debug, "grpc"));
    EXPECT_FALSE(writes(debug, Level::Trace, "grpc"));
}

TEST(BuildLogger, EnvironmentWinsOverDebugOption) {
    // The bare level replaces the debug default, so debug records are dropped although the option
    // is on.
    const Logger warn = build_logger(true, false, "warn", nullptr, false).logger;
    EXPECT_FALSE(writes(warn, Level::Info, kMiner));
    EXPECT_FALSE(writes(warn, Level::Debug, kMiner));
    EXPECT_TRUE(writes(warn, Level::Warn, kMiner));

    // This setting names only one target, so the others keep the info default that comes from the
    // option.
    const Logger quiet_miner =
        build_logger(false, false, "corvane_miner::miner=off", nullptr, false).logger;
    EXPECT_FALSE(writes(quiet_miner, Level::Error, kMiner));
    EXPECT_TRUE(writes(quiet_miner, Level::Info, kClient));
    EXPECT_TRUE(writes(quiet_miner, Level::Info, kMain));
}

TEST(BuildLogger, MessageFilterAppliesToWrittenRecords) {
    const Logger logger = build_logger(false, false, "info/address", nullptr, false).logger;
    EXPECT_TRUE(writes(logger, Level::Info, kCli, "Zadaduda address: grpc://[::1]:18110"));
    EXPECT_FALSE(writes(logger, Level::Info, kCli, "Registered"));
}

// Unset and "auto" follow the terminal, while "never" and "always" override it. Style names may be
// in any case.
TEST(BuildLogger, StyleAndFormat) {
    const struct {
        bool altlogs;
        const char* style;
        bool terminal;
        bool colour;
    } cases[] = {
        {false, nullptr, false, false}, {false, nullptr, true, true},
        {false, "auto", true, true},    {false, "never", true, false},
        {false, "always", false, true}, {false, "ALWAYS", false, true},
        {true, "always", true, false},  // the alternative format never colours
    };
    for (const auto& c : cases) {
        const LoggerSetup setup = build_logger(false, c.altlogs, nullptr, c.style, c.terminal);
        EXPECT_TRUE(setup.warnings.empty());
        // Warn passes the default info level, so render has a value to read here.
        const std::string line = *setup.logger.render(Level::Warn, kMain, "m", kNow);
        EXPECT_EQ(line.find('\x1b') != std::string::npos, c.colour)
            << (c.style ? c.style : "unset") << " terminal=" << c.terminal;
        // Only the alternative format puts the padded level alone in brackets, which tells the two
        // apart.
        EXPECT_EQ(line.find(" [ WARN] m\n") != std::string::npos, c.altlogs) << line;
    }
}

// A bad value costs only itself: the rest of the filter still applies, and an unknown style falls
// back to auto. Filter warnings come before the style warning, and each names its variable and the
// bad text.
TEST(BuildLogger, UnreadableSettingsAreWarnedAbout) {
    const LoggerSetup setup =
        build_logger(false, false, "warn,corvane_miner=noisy", "sometimes", true);
    ASSERT_EQ(setup.warnings.size(), 2u);
    EXPECT_NE(setup.warnings[0].find("CORVANE_LOG"), std::string::npos);
    EXPECT_NE(setup.warnings[0].find("corvane_miner=noisy"), std::string::npos);
    EXPECT_NE(setup.warnings[1].find("CORVANE_LOG_STYLE"), std::string::npos);
    EXPECT_NE(setup.warnings[1].find("sometimes"), std::string::npos);
    EXPECT_FALSE(writes(setup.logger, Level::Info, kMain));  // "warn" still applied
    EXPECT_TRUE(setup.logger.colour());                      // auto on a terminal
}

}  // namespace
}  // namespace corvane::log
