// A path to the node that goes silent without FIN or RST, then comes back: the miner finds the
// dead call through the transport, says so, keeps retrying every 10 seconds without hanging, and
// mines on a new call once the path is back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "harness.hpp"
#include "stalling_relay.hpp"

namespace corvane::integration {
namespace {

// "conn N ... submit: valid" for a call after the first one.
LinePredicate valid_submission_after_first_call() {
    return [](const std::string& line) {
        if (line.rfind("conn ", 0) != 0 || line.find(" submit: valid") == std::string::npos)
            return false;
        return std::stoul(line.substr(5)) >= 2;
    };
}

TEST(EndToEndPathLoss, DeadCallIsFoundRetriedWithoutHangingAndMiningResumes) {
    TestNode node({.difficulty = 64, .notify_every_ms = 1000});
    ASSERT_NE(node.port(), 0);
    StallingRelay relay(node.port());
    ASSERT_NE(relay.port(), 0);
    Miner miner(relay.port(), 1);

    ASSERT_TRUE(node.out().wait_for(node_event(1, "submit: valid"), 60s).has_value())
        << node_and_miner_logs(node, miner);

    relay.stall();
    const auto stalled_at = Clock::now();
    // The transport's own checks: a keepalive ping 10 s after the last read, answered within
    // 10 s, so the call fails after about 20 s.
    const auto disconnected = miner.log().wait_for(message_starts_with("Disconnected from corvaned: "), 30s);
    ASSERT_TRUE(disconnected.has_value()) << node_and_miner_logs(node, miner);
    const auto detection = miner.log().lines()[*disconnected].at - stalled_at;
    EXPECT_LT(detection, 30s);

    // The next attempt, 10 s later, fails by the connect timeout instead of hanging.
    const auto failed = miner.log().wait_for(message_starts_with("Failed to connect to corvaned: "),
                                             35s, *disconnected);
    ASSERT_TRUE(failed.has_value()) << node_and_miner_logs(node, miner);
    EXPECT_NE(miner.log().lines()[*failed].text.find("Service was not ready: "), std::string::npos)
        << miner.log().lines()[*failed].text;
    EXPECT_EQ(miner.log().count(message_starts_with("Launching: ")), 1u) << miner.log().dump();

    relay.resume();
    const auto resumed_at = Clock::now();
    const auto mined = node.out().wait_for(valid_submission_after_first_call(), 25s);
    ASSERT_TRUE(mined.has_value()) << node_and_miner_logs(node, miner);
    const auto recovery = node.out().lines()[*mined].at - resumed_at;
    EXPECT_LT(recovery, 25s);
    EXPECT_EQ(miner.log().count(message_starts_with("Launching: ")), 2u) << miner.log().dump();
    EXPECT_EQ(miner.log().count(message_starts_with("Disconnected from corvaned: ")), 1u);
    EXPECT_TRUE(miner.process().running());

    using Seconds = std::chrono::duration<double>;
    std::printf("path lost -> \"%s\" after %.1f s; path back -> valid block on a new call after %.1f s\n",
                miner.log().lines()[*disconnected].text.c_str(), Seconds(detection).count(),
                Seconds(recovery).count());
}

}  // namespace
}  // namespace corvane::integration
