// A node that says it is not synced: the workers stay idle unless told to mine anyway.

#include <gtest/gtest.h>

#include "harness.hpp"

namespace corvane::integration {
namespace {

TEST(EndToEndNotSynced, WorkersIdleWarningOnceAndReporterOnEverySecondTick) {
    TestNode node({.difficulty = 16, .notify_every_ms = 1000, .fault = "not-synced"});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 1);

    const auto launched = miner.log().wait_for(message_starts_with("Launching: "), 20s);
    ASSERT_TRUE(launched.has_value()) << miner.log().dump();
    const auto t0 = miner.log().lines()[*launched].at;

    // The reporter ticks at 10, 20, 30 s; with nothing counted it warns on the first and the third.
    const auto still = message_is("Zadaduda is still not synced");
    ASSERT_EQ(miner.log().wait_count(still, 2, 45s), 2u) << node_and_miner_logs(node, miner);
    std::vector<Clock::duration> at;
    for (const auto& l : miner.log().lines())
        if (still(l.text)) at.push_back(l.at - t0);
    EXPECT_GT(at[0], 8s);
    EXPECT_LT(at[0], 14s);
    EXPECT_GT(at[1], 28s);
    EXPECT_LT(at[1], 34s);

    // Many not-synced templates, one warning: it is logged on the transition only.
    EXPECT_GE(node.out().count(contains("fault=not-synced")), 20u);
    EXPECT_EQ(miner.log().count(message_is("Zadaduda is not synced, skipping current template")),
              1u)
        << miner.log().dump();
    EXPECT_EQ(miner.log().count(message_starts_with("Found a block: ")), 0u);
    EXPECT_EQ(miner.log().count(message_starts_with("Current hashrate is: ")), 0u);
    EXPECT_EQ(node.out().count(node_event_any("submit:")), 0u);
    EXPECT_EQ(miner.log().count(message_starts_with("Disconnected from corvaned")), 0u);
}

TEST(EndToEndNotSynced, MiningWorkersStopWhenTheNodeFallsOutOfSync) {
    // Two synced templates, then every answer says "not synced".
    TestNode node(
        {.difficulty = 32, .notify_every_ms = 3000, .fault = "not-synced", .fault_after = 2});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 1);

    ASSERT_TRUE(node.out().wait_for(node_event(1, "submit: valid"), 60s).has_value())
        << node_and_miner_logs(node, miner);
    const auto warned =
        miner.log().wait_for(message_is("Zadaduda is not synced, skipping current template"), 30s);
    ASSERT_TRUE(warned.has_value()) << node_and_miner_logs(node, miner);
    EXPECT_EQ(parse_log_line(miner.log().lines()[*warned].text)->level, "WARN");

    // A worker stops at its next checkpoint: 128 nonces, about a second here in a release build,
    // and up to several under the thread sanitizer with the other tests running beside it. Give
    // it ten, then nothing more may arrive.
    std::this_thread::sleep_for(10s);
    const auto submitted = node.out().count(node_event_any("submit:"));
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(node.out().count(node_event_any("submit:")), submitted)
        << node_and_miner_logs(node, miner);
    EXPECT_EQ(miner.log().count(message_is("Zadaduda is not synced, skipping current template")),
              1u);
}

TEST(EndToEndNotSynced, MineWhenNotSyncedSubmitsValidBlocks) {
    TestNode node({.difficulty = 48, .notify_every_ms = 1000, .fault = "not-synced"});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 1, {"--mine-when-not-synced"});

    ASSERT_GE(node.out().wait_count(node_event(1, "submit: valid"), 3, 60s), 3u)
        << node_and_miner_logs(node, miner);
    EXPECT_EQ(node.out().count(contains("submit: invalid")), 0u);
    EXPECT_EQ(miner.log().count(message_is("Zadaduda is not synced, skipping current template")),
              0u);
    EXPECT_GE(miner.log().count(message_is("Block submitted successfully!")), 1u);
}

}  // namespace
}  // namespace corvane::integration
