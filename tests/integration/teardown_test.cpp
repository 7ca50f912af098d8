// What is left of a connection after it ends: workers of the old coordinator end (a submission
// into the closed queue fails and ends its worker), nothing of the old connection reaches the
// next one, and the thread count does not grow from one connection to the next.

#include <gtest/gtest.h>

#include "harness.hpp"

namespace corvane::integration {
namespace {

TEST(EndToEndTeardown, WorkersOfEndedConnectionsEndAndThreadsDoNotGrow) {
    // Difficulty 1: almost every nonce is a block, so every worker is inside a submission, or
    // about to be, when the node ends the stream after its third template.
    TestNode node(
        {.difficulty = 1, .notify_every_ms = 200, .fault = "end-clean", .fault_after = 3});
    ASSERT_NE(node.port(), 0);
    constexpr int kThreads = 4;
    Miner miner(node.port(), kThreads);

    // Threads two seconds into each of three connections.
    std::vector<int> threads;
    for (int conn = 1; conn <= 3; ++conn) {
        ASSERT_TRUE(node.out().wait_for(node_event(conn, "closed"), 45s).has_value())
            << node_and_miner_logs(node, miner);
        if (conn < 3) {
            ASSERT_TRUE(node.out().wait_for(node_event(conn + 1, "open"), 30s).has_value())
                << node_and_miner_logs(node, miner);
            std::this_thread::sleep_for(300ms);
            threads.push_back(miner.process().thread_count());
        }
    }
    ASSERT_TRUE(node.out().wait_for(node_event(4, "open"), 30s).has_value())
        << node_and_miner_logs(node, miner);
    std::this_thread::sleep_for(300ms);
    threads.push_back(miner.process().thread_count());
    ASSERT_EQ(threads.size(), 3u);

    // A leak would add kThreads per connection; allow the gRPC library a thread or two of slack.
    EXPECT_LE(threads[1], threads[0] + 2) << "threads on connections 2, 3, 4: " << threads[0]
                                          << ", " << threads[1] << ", " << threads[2];
    EXPECT_LE(threads[2], threads[0] + 2) << "threads on connections 2, 3, 4: " << threads[0]
                                          << ", " << threads[1] << ", " << threads[2];

    // No block of an old connection reached a new one, and nothing was logged as found while no
    // connection existed: a worker whose send fails ends silently.
    EXPECT_EQ(node.out().count(contains("submit: invalid")), 0u) << node.out().dump();
    const auto lines = node.out().lines();
    const auto closed = node.out().wait_for(node_event(2, "closed"), 1s);
    const auto reopened = node.out().wait_for(node_event(3, "open"), 1s);
    ASSERT_TRUE(closed && reopened);
    const auto quiet_from = lines[*closed].at + 1s;
    const auto quiet_to = lines[*reopened].at;
    for (const auto& l : miner.log().lines())
        if (l.at > quiet_from && l.at < quiet_to && message_starts_with("Found a block: ")(l.text))
            ADD_FAILURE() << "logged between connections: " << l.text;
    const auto not_mining = [](const std::string& l) {
        return !message_starts_with("Found a block: ")(l) &&
               !message_is("Block submitted successfully!")(l);
    };
    // A clean end is not logged; a notification read before the end and answered into the closed
    // queue is ("channel closed").
    EXPECT_EQ(miner.log().count(message_starts_with("Disconnected from corvaned")),
              miner.log().count(message_is("Disconnected from corvaned: channel closed. Retrying")))
        << miner.log().dump(not_mining);
    EXPECT_TRUE(miner.process().running());
}

}  // namespace
}  // namespace corvane::integration
