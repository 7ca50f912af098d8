// No node to mine with: nothing listens on the port, or the node refuses every call. The miner
// retries every 10 seconds and never starts a miner for a failed attempt.

#include <gtest/gtest.h>

#include "harness.hpp"

namespace corvane::integration {
namespace {

void expect_retries_every_ten_seconds(const Miner& miner) {
    const auto failed = message_starts_with("Failed to connect to corvaned: ");
    ASSERT_EQ(miner.log().wait_count(failed, 2, 40s), 2u) << miner.log().dump();
    std::vector<Clock::time_point> at;
    std::vector<LogRecord> records;
    for (const auto& l : miner.log().lines()) {
        if (!failed(l.text)) continue;
        at.push_back(l.at);
        records.push_back(*parse_log_line(l.text));
    }
    EXPECT_GT(at[1] - at[0], 9s);
    EXPECT_LT(at[1] - at[0], 14s);
    for (const auto& r : records) {
        EXPECT_EQ(r.level, "WARN");
        EXPECT_EQ(r.target, "corvane_miner");
        EXPECT_TRUE(r.message.ends_with(". Retrying in 10 seconds...")) << r.message;
    }
    // No connection, so no coordinator and no devfund line.
    EXPECT_EQ(miner.log().count(message_starts_with("Launching: ")), 0u) << miner.log().dump();
    EXPECT_EQ(miner.log().count(message_starts_with("devfund enabled")), 0u);
    EXPECT_EQ(miner.log().count(message_starts_with("Current hashrate is: ")), 0u);
}

const std::vector<std::string> kWithDevfund = {"--devfund", kDevfundAddress};

TEST(EndToEndConnect, NothingListeningIsRetriedEveryTenSeconds) {
    const std::uint16_t port = unused_loopback_port();
    ASSERT_NE(port, 0);
    Miner miner(port, 1, kWithDevfund);
    expect_retries_every_ten_seconds(miner);
    // The system report came first, on standard output.
    EXPECT_GE(miner.process().out().count(contains("=> System Information:")), 1u);
    EXPECT_TRUE(miner.process().running());
}

TEST(EndToEndConnect, RefusedCallIsRetriedEveryTenSeconds) {
    TestNode node({.fault = "refuse"});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 1, kWithDevfund);
    expect_retries_every_ten_seconds(miner);
    EXPECT_GE(node.out().count(node_event_any("fault refuse")), 2u) << node.out().dump();
    EXPECT_EQ(miner.log().count(message_starts_with(
                  "Failed to connect to corvaned: corvane-testnode refuses the call")),
              miner.log().count(message_starts_with("Failed to connect to corvaned: ")))
        << miner.log().dump();
    EXPECT_TRUE(miner.process().running());
}

}  // namespace
}  // namespace corvane::integration
