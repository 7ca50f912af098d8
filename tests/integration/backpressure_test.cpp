// A node that stops reading, one that reads slowly, and one that floods notifications: the miner's
// outbound queue stays bounded, nothing crashes, the template request that answers a notification
// does not wait behind the workers' submissions, and a flood does not stop the miner from mining
// valid blocks.

#include <gtest/gtest.h>

#include <vector>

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
    EXPECT_TRUE(settled) << "submissions kept being queued (" << before << " so far):\n"
                         << miner.log().dump(40);
    EXPECT_TRUE(miner.process().running());
    EXPECT_EQ(node.out().count(node_event_any("submit:")), 0u);
}

TEST(EndToEndBackpressure, SlowReaderGetsATemplateRequestForEveryNotificationWithinASecond) {
    // Every other nonce is a block and the node reads 100 submissions a second, however fast it
    // judges them, fewer than four workers find: they wait in their sends nearly all the time. The
    // node's fixed receive window holds a few dozen submissions, so the request reaches it well
    // within the second if it is let into the queue after the few senders already waiting, and
    // seconds late if later submissions can overtake it. On a machine too slow to find 100 blocks
    // a second nothing waits at all.
    constexpr std::size_t kNotifications = 12;
    TestNode node({.difficulty = 2, .notify_every_ms = 500, .submissions_per_second = 100});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 4);

    const auto notification = node_event(1, "send NewBlockTemplateNotification");
    const auto request = node_event(1, "recv GetBlockTemplateRequest");
    ASSERT_GE(node.out().wait_count(notification, kNotifications, 60s), kNotifications)
        << node_and_miner_logs(node, miner);
    // Two requests open the call; then one per notification.
    ASSERT_GE(node.out().wait_count(request, 2 + kNotifications, 30s), 2 + kNotifications)
        << node.out().dump(40);

    std::vector<Clock::time_point> sent;
    std::vector<Clock::time_point> requested;
    for (const auto& l : node.out().lines()) {
        if (notification(l.text)) sent.push_back(l.at);
        if (request(l.text)) requested.push_back(l.at);
    }
    requested.erase(requested.begin(), requested.begin() + 2);
    std::size_t next = 0;
    for (std::size_t n = 0; n < kNotifications; ++n) {
        while (next < requested.size() && requested[next] < sent[n]) ++next;
        ASSERT_LT(next, requested.size()) << "notification " << n + 1 << " was not answered";
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(requested[next] - sent[n]);
        EXPECT_LE(waited, 1000ms) << "notification " << n + 1 << " answered after "
                                  << waited.count() << " ms";
        ++next;
    }
    EXPECT_EQ(node.out().count(contains("submit: invalid")), 0u) << node.out().dump(40);
    EXPECT_EQ(miner.log().count(message_starts_with("Disconnected from corvaned")), 0u);
}

TEST(EndToEndBackpressure, NotificationFloodKeepsMiningValidBlocks) {
    TestNode node({.difficulty = 48, .fault = "flood-notifications", .fault_after = 2});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 1);

    ASSERT_TRUE(node.out()
                    .wait_for(node_event(1, "send NewBlockTemplateNotification 100"), 30s)
                    .has_value())
        << node.out().dump(40);
    const auto flood_from = node.out().count(node_event(1, "submit: valid"));
    EXPECT_GE(node.out().wait_count(node_event(1, "submit: valid"), flood_from + 3, 40s),
              flood_from + 3)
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
