// A node that stops reading, and one that floods notifications: the miner's outbound queue stays
// bounded, nothing crashes, and a flood does not stop it from mining valid blocks.

#include <gtest/gtest.h>

#include "harness.hpp"

namespace corvane::integration {
namespace {

TEST(EndToEndBackpressure, NodeThatNeverReadsHoldsSubmissionsInTheBoundedQueue) {
    // One template, then the node reads nothing more; at difficulty 1 every nonce is a block.
    TestNode node({.difficulty = 1, .fault = "never-read", .fault_after = 1});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 2);

    ASSERT_TRUE(node.out().wait_for(node_event(1, "fault never-read"), 20s).has_value())
        << node_and_miner_logs(node, miner);
    const auto found = message_starts_with("Found a block: ");
    ASSERT_GE(miner.log().wait_count(found, 1, 30s), 1u) << miner.log().dump();
    // Once the transport's buffers are full the workers wait in their sends and the count stops:
    // wait for it to stand still for three seconds. How long the buffers take to fill depends on
    // the hash rate and the socket buffers, so only the standstill is asserted.
    bool settled = false;
    std::size_t before = miner.log().count(found);
    for (const auto deadline = Clock::now() + 90s; !settled && Clock::now() < deadline;) {
        std::this_thread::sleep_for(3s);
        const std::size_t now = miner.log().count(found);
        settled = now == before;
        before = now;
    }
    EXPECT_TRUE(settled) << "submissions kept being queued (" << before << " so far):\n" << miner.log().dump(40);
    EXPECT_TRUE(miner.process().running());
    EXPECT_EQ(node.out().count(node_event_any("submit:")), 0u);
}

TEST(EndToEndBackpressure, NotificationFloodKeepsMiningValidBlocks) {
    TestNode node({.difficulty = 48, .fault = "flood-notifications", .fault_after = 2});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 1);

    ASSERT_TRUE(node.out().wait_for(node_event(1, "send NewBlockTemplateNotification 100"), 30s).has_value())
        << node.out().dump(40);
    const auto flood_from = node.out().count(node_event(1, "submit: valid"));
    EXPECT_GE(node.out().wait_count(node_event(1, "submit: valid"), flood_from + 3, 40s), flood_from + 3)
        << node_and_miner_logs(node, miner);
    // One template per notification read; the last answers may still be on their way.
    EXPECT_GE(node.out().wait_count(node_event(1, "send GetBlockTemplateResponse"), 100, 40s), 100u)
        << node.out().dump(40);
    EXPECT_EQ(node.out().count(contains("submit: invalid")), 0u) << node.out().dump(60);
    EXPECT_EQ(miner.log().count(message_starts_with("Disconnected from corvaned")), 0u);
    EXPECT_TRUE(miner.process().running());
}

}  // namespace
}  // namespace corvane::integration
