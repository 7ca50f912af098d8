// A path to the node that goes silent without FIN or RST, then comes back: the miner finds the
// dead call through the transport, says so, keeps retrying every 10 seconds without hanging, and
// mines on a new call once the path is back. The path is cut in two ways: a relay of the test's
// own that stops forwarding (any user), and nftables dropping every packet inside a network
// namespace of the test's own (root only).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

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

struct PathCut {
    std::function<void()> cut;
    std::function<void()> restore;
};

void expect_loss_found_and_mining_resumed(TestNode& node, Miner& miner, const PathCut& path) {
    ASSERT_TRUE(node.out().wait_for(node_event(1, "submit: valid"), 60s).has_value())
        << node_and_miner_logs(node, miner);

    path.cut();
    const auto cut_at = Clock::now();
    // The transport's own checks: a keepalive ping 10 s after the last read, answered within
    // 10 s (and written data acknowledged within 10 s), so the call fails after about 20 s.
    const auto disconnected =
        miner.log().wait_for(message_starts_with("Disconnected from corvaned: "), 30s);
    ASSERT_TRUE(disconnected.has_value()) << node_and_miner_logs(node, miner);
    const auto detection = miner.log().lines()[*disconnected].at - cut_at;
    EXPECT_LT(detection, 30s);

    // The next attempt, 10 s later, fails by the connect timeout instead of hanging.
    const auto failed = miner.log().wait_for(message_starts_with("Failed to connect to corvaned: "),
                                             35s, *disconnected);
    ASSERT_TRUE(failed.has_value()) << node_and_miner_logs(node, miner);
    EXPECT_NE(miner.log().lines()[*failed].text.find("Service was not ready: "), std::string::npos)
        << miner.log().lines()[*failed].text;
    EXPECT_EQ(miner.log().count(message_starts_with("Launching: ")), 1u) << miner.log().dump();

    path.restore();
    const auto restored_at = Clock::now();
    const auto mined = node.out().wait_for(valid_submission_after_first_call(), 25s);
    ASSERT_TRUE(mined.has_value()) << node_and_miner_logs(node, miner);
    const auto recovery = node.out().lines()[*mined].at - restored_at;
    EXPECT_LT(recovery, 25s);
    EXPECT_EQ(miner.log().count(message_starts_with("Launching: ")), 2u) << miner.log().dump();
    EXPECT_EQ(miner.log().count(message_starts_with("Disconnected from corvaned: ")), 1u);
    EXPECT_TRUE(miner.process().running());

    using Seconds = std::chrono::duration<double>;
    std::printf(
        "path lost -> \"%s\" after %.1f s; path back -> valid block on a new call after "
        "%.1f s\n",
        miner.log().lines()[*disconnected].text.c_str(), Seconds(detection).count(),
        Seconds(recovery).count());
}

TEST(EndToEndPathLoss, RelayThatStopsForwarding) {
    TestNode node({.difficulty = 64, .notify_every_ms = 1000});
    ASSERT_NE(node.port(), 0);
    StallingRelay relay(node.port());
    ASSERT_NE(relay.port(), 0);
    Miner miner(relay.port(), 1);
    expect_loss_found_and_mining_resumed(node, miner,
                                         {[&] { relay.stall(); }, [&] { relay.resume(); }});
}

// Moves the calling thread, and so every process it starts, into a new network namespace with
// only its loopback up; back to the original one on destruction.
class PrivateNetwork {
  public:
    PrivateNetwork() {
        original_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (original_ < 0 || ::unshare(CLONE_NEWNET) != 0) return;
        entered_ = true;
        ready_ = std::system("ip link set lo up") == 0;
    }
    ~PrivateNetwork() {
        if (entered_) ::setns(original_, CLONE_NEWNET);
        if (original_ >= 0) ::close(original_);
    }
    bool ready() const { return ready_; }

  private:
    int original_ = -1;
    bool entered_ = false;
    bool ready_ = false;
};

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

TEST(EndToEndPathLoss, PacketsDroppedByNftablesInANetworkNamespace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    if (!run("command -v ip >/dev/null && command -v nft >/dev/null"))
        GTEST_SKIP() << "needs ip (iproute2) and nft (nftables)";
    PrivateNetwork network;
    ASSERT_TRUE(network.ready());

    TestNode node({.difficulty = 64, .notify_every_ms = 1000});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 1);
    const std::string port = std::to_string(node.port());
    ASSERT_TRUE(
        run("nft add table inet corvane_path && nft add chain inet corvane_path input "
            "'{ type filter hook input priority 0; }'"));
    // Every packet to or from the node's port vanishes: no FIN, no RST, no ICMP.
    expect_loss_found_and_mining_resumed(
        node, miner,
        {[&] {
             ASSERT_TRUE(run("nft add rule inet corvane_path input tcp dport " + port + " drop"));
             ASSERT_TRUE(run("nft add rule inet corvane_path input tcp sport " + port + " drop"));
         },
         [&] { ASSERT_TRUE(run("nft flush chain inet corvane_path input")); }});
}

}  // namespace
}  // namespace corvane::integration
