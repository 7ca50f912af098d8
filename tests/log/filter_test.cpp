/*
 * Checks how a filter specification turns into decisions about log records. Filter::apply reads
 * comma-separated directives, optionally followed by a slash and a message regex, and returns a
 * warning for each part it cannot read. It changes the filter it is called on, so later calls
 * build on earlier ones. The tests then ask for the level of a target, whether a level is admitted
 * there, and whether a message matches.
 */
#include "log/filter.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane::log {
namespace {

// Neither "warning" nor a number is a level. They give nullopt, which is not the same as
// Level::Off, a valid level that silences a target.
TEST(LogLevel, NamesInAnyCase) {
    EXPECT_EQ(parse_level("off"), Level::Off);
    EXPECT_EQ(parse_level("ERROR"), Level::Error);
    EXPECT_EQ(parse_level("Warn"), Level::Warn);
    EXPECT_EQ(parse_level("iNfO"), Level::Info);
    EXPECT_EQ(parse_level("debug"), Level::Debug);
    EXPECT_EQ(parse_level("TRACE"), Level::Trace);
    EXPECT_EQ(parse_level("warning"), std::nullopt);
    EXPECT_EQ(parse_level("3"), std::nullopt);
    EXPECT_EQ(parse_level(""), std::nullopt);
}

// The order of the directives does not decide. For "corvane_miner::client", cl=trace also matches
// and comes later, yet client=debug wins because it is longer.
TEST(LogFilter, LongestTargetPrefixWins) {
    Filter filter(Level::Info);
    EXPECT_TRUE(filter
                    .apply("warn,corvane_miner=error,corvane_miner::miner=off,"
                           "corvane_miner::client=debug,corvane_miner::cl=trace")
                    .empty());
    const struct {
        const char* target;
        Level level;
    } cases[] = {
        {"corvane_miner", Level::Error},
        {"corvane_miner::cli", Level::Trace},  // "corvane_miner::cl" is a prefix of the text
        {"corvane_miner_x", Level::Error},
        {"corvane_miner::miner", Level::Off},
        {"corvane_miner::client", Level::Debug},
        {"corvane_miner::client::stream", Level::Debug},
        {"corvane", Level::Warn},
        {"grpc", Level::Warn},
        {"", Level::Warn},
    };
    for (const auto& c : cases) EXPECT_EQ(filter.level_for(c.target), c.level) << c.target;

    // Off admits nothing, not even errors.
    EXPECT_FALSE(filter.admits(Level::Info, "corvane_miner::miner"));
    EXPECT_FALSE(filter.admits(Level::Error, "corvane_miner::miner"));
    EXPECT_TRUE(filter.admits(Level::Debug, "corvane_miner::client"));
    EXPECT_FALSE(filter.admits(Level::Trace, "corvane_miner::client"));
    EXPECT_TRUE(filter.admits(Level::Warn, "grpc"));
    EXPECT_FALSE(filter.admits(Level::Info, "grpc"));
    // The most verbose directive sets the maximum, here cl=trace, although the default is only
    // warn.
    EXPECT_EQ(filter.max_level(), Level::Trace);
}

// Short prefixes, as users write them: a directive's target need not end at a "::".
TEST(LogFilter, ShortPrefixesAdmitTheTargetsTheyBegin) {
    // The bare "off" sets the default, so a target is silent unless a prefix matches it. "corvane"
    // is not a level name, so it is read as a target, and without a level it admits everything.
    const struct {
        const char* spec;
        const char* target;
        Level level;
        bool written;
    } cases[] = {
        {"off,corvane_miner::mi=info", "corvane_miner::miner", Level::Info, true},
        {"off,corvane_miner::mi=info", "corvane_miner::miner", Level::Debug, false},
        {"off,corvane_miner::mi=info", "corvane_miner::client", Level::Info, false},
        {"off,corvane_miner::mi=info", "corvane_miner", Level::Error, false},
        {"off,corvane", "corvane_miner", Level::Info, true},
        {"off,corvane", "corvane_miner::cli", Level::Warn, true},
        {"off,corvane", "corvane_miner::client", Level::Error, true},
        {"off,corvane", "corvane_miner::miner", Level::Info, true},
        {"off,corvane", "grpc", Level::Error, false},
    };
    for (const auto& c : cases) {
        // A new filter for each case, since directives from an earlier apply() would remain.
        Filter filter(Level::Info);
        EXPECT_TRUE(filter.apply(c.spec).empty()) << c.spec;
        EXPECT_EQ(filter.admits(c.level, c.target), c.written) << c.spec << " " << c.target;
    }
}

TEST(LogFilter, DirectiveForms) {
    Filter filter(Level::Debug);
    // Spaces around directives are ignored, and a target with no level, or with nothing after "=",
    // gets trace.
    EXPECT_TRUE(filter.apply(" corvane_miner::cli , corvane_miner::miner= ,INFO ").empty());
    EXPECT_EQ(filter.default_level(), Level::Info);  // a bare level replaces the default
    EXPECT_EQ(filter.level_for("corvane_miner::cli"), Level::Trace);
    EXPECT_EQ(filter.level_for("corvane_miner::miner"), Level::Trace);
    EXPECT_EQ(filter.level_for("corvane_miner"), Level::Info);

    // A later directive for the same target replaces the earlier one.
    EXPECT_TRUE(filter.apply("corvane_miner::cli=error,corvane_miner::cli=warn").empty());
    EXPECT_EQ(filter.level_for("corvane_miner::cli"), Level::Warn);
    // The first call left cli and miner, and the second only replaced cli. The bare INFO is not
    // counted, as it became the default.
    EXPECT_EQ(filter.directives().size(), 2u);
}

TEST(LogFilter, UnreadableDirectivesAreSkippedWithWarnings) {
    Filter filter(Level::Info);
    // Each bad directive gives one warning that quotes it, in the order written, and does not stop
    // the valid one after it. Since corvane_miner=loud is dropped, that target keeps the default.
    const auto warnings = filter.apply("corvane_miner=loud,=warn,a=b=c,corvane_miner::miner=off");
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("'corvane_miner=loud'"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("'=warn'"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("'a=b=c'"), std::string::npos) << warnings[2];
    EXPECT_EQ(filter.level_for("corvane_miner::miner"), Level::Off);
    EXPECT_EQ(filter.level_for("corvane_miner"), Level::Info);
}

TEST(LogFilter, MessageRegex) {
    Filter filter(Level::Info);
    // The regex may match anywhere in the message: "hash ?rate" finds "hashrate" in the middle of
    // the first one.
    EXPECT_TRUE(filter.apply("info/hash ?rate|Found").empty());
    EXPECT_TRUE(filter.message_matches("Current hashrate is 1.2 Kh/s"));
    EXPECT_TRUE(filter.message_matches("Found a block"));
    EXPECT_FALSE(filter.message_matches("Registered for new template notifications"));

    Filter only_regex(Level::Info);
    // With nothing before the slash the levels stay as they were, and the "^" ties the match to
    // the start of the message.
    EXPECT_TRUE(only_regex.apply("/^Zadaduda").empty());
    EXPECT_EQ(only_regex.default_level(), Level::Info);
    EXPECT_TRUE(only_regex.message_matches("Zadaduda address: grpc://127.0.0.1:18110"));
    EXPECT_FALSE(only_regex.message_matches("the Zadaduda"));

    Filter broken(Level::Info);
    // An invalid regex is reported and then left out, so every message passes instead of none.
    const auto warnings = broken.apply("warn/([");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("'(['"), std::string::npos) << warnings[0];
    EXPECT_EQ(broken.default_level(), Level::Warn);  // the directives still apply
    EXPECT_TRUE(broken.message_matches("anything"));
}

}  // namespace
}  // namespace corvane::log
