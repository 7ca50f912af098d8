#include "app/connection_loop.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <thread>

#include "protowire/envelope.hpp"
#include "support/fake_node.hpp"
#include "support/log_capture.hpp"
#include "support/process_threads.hpp"
#include "support/sample_block.hpp"
#include "support/unused_port.hpp"

namespace corvane::app {
namespace {

using namespace std::chrono_literals;
using protowire::ZadadudaMessage;
using testing::FakeNode;
using testing::NodeStream;
using testing::read_n;

// Passed in as the retry delay so that several attempts fit in a short test; the expected warning
// text says 10 seconds all the same.
constexpr auto kRetry = 20ms;

ZadadudaMessage info_response() {
    protowire::GetInfoResponseMessage r;
    r.set_server_version("1.0.0");
    return protowire::wrap(std::move(r));
}

cli::Opt options(std::string url) {
    cli::Opt opt;
    opt.mining_address = "corvane:miner";
    opt.zadaduda_address = std::move(url);
    // With no workers only the message exchange is exercised; the test that needs miners overrides
    // this.
    opt.num_threads = 0;
    return opt;
}

// Runs the loop on its own thread until `done` holds, then stops it.
template <class Done>
void run_until(const cli::Opt& opt, const StopFlag& stop, Done done) {
    std::thread loop([&] { run_connection_loop(opt, stop, kRetry); });
    while (!done()) std::this_thread::sleep_for(2ms);
    // The flag has to be set before the join, since the loop keeps reconnecting until it sees it.
    stop->store(true);
    loop.join();
}

TEST(ConnectionLoop, RetriesWhileNothingListens) {
    testing::LogCapture logs;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    cli::Opt opt = options("grpc://127.0.0.1:" + std::to_string(testing::unused_loopback_port()));
    opt.devfund_address = "corvane:devfund";
    // The middle of the message, the connection error itself, is left unchecked because its
    // wording varies; level, target and both ends must match.
    auto failures = [&] {
        int n = 0;
        for (const auto& r : logs.records())
            if (r.level == "WARN" && r.target == "corvane_miner" &&
                r.message.starts_with("Failed to connect to corvaned: ") &&
                r.message.ends_with(". Retrying in 10 seconds..."))
                ++n;
        return n;
    };
    // Three failures show that the loop comes back after a failed attempt more than once.
    run_until(opt, stop, [&] { return failures() >= 3; });
    // A devfund address is set, yet neither line may appear, because no connection was ever made.
    EXPECT_EQ(logs.count_prefix("Launching:"), 0);
    EXPECT_EQ(logs.count_prefix("devfund enabled"), 0);
}

TEST(ConnectionLoop, EveryConnectionOpensInOrderAndAppliesTheDevfund) {
    std::mutex mutex;
    std::vector<std::vector<ZadadudaMessage>> calls;
    // The handler answers the info request only after two messages have arrived, then waits for
    // two more, so each recorded call holds the four opening messages in order of arrival.
    FakeNode node([&](NodeStream& stream, int) {
        auto seen = read_n(stream, 2);
        stream.Write(info_response());
        auto more = read_n(stream, 2);
        seen.insert(seen.end(), more.begin(), more.end());
        std::lock_guard lock(mutex);
        calls.push_back(std::move(seen));
        return grpc::Status::OK;  // an orderly end: nothing is logged for it
    });
    testing::LogCapture logs;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    cli::Opt opt = options(node.url());
    opt.devfund_address = "corvane:devfund";
    // Hundredths of a percent: 205 is logged as 2.05%.
    opt.devfund_percent = 205;
    run_until(opt, stop, [&] {
        std::lock_guard lock(mutex);
        return calls.size() >= 3;
    });

    for (const auto& seen : calls) {
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0].payload_case(), ZadadudaMessage::kGetInfoRequest);
        EXPECT_EQ(seen[1].getblocktemplaterequest().pay_address(), "corvane:miner");
        EXPECT_EQ(seen[2].payload_case(), ZadadudaMessage::kNotifyNewBlockTemplateRequest);
        // The counter starts afresh on every connection, so its first request pays the devfund.
        EXPECT_EQ(seen[3].getblocktemplaterequest().pay_address(), "corvane:devfund");
    }
    // How many connections start before the loop sees the stop flag varies, so launches are
    // bracketed between the three recorded calls and the calls the node counted.
    const int connections = node.calls();
    EXPECT_GE(logs.count("Launching: 0 cpu miners"), 3);
    EXPECT_LE(logs.count("Launching: 0 cpu miners"), connections);
    // Equal counts tie one devfund line to each launch, whatever the number of connections.
    EXPECT_EQ(logs.count("devfund enabled, mining 2.05% of the time to devfund address: "
                         "corvane:devfund ",
                         "INFO"),
              logs.count("Launching: 0 cpu miners"));
    EXPECT_EQ(logs.count_prefix("Disconnected"), 0);
    EXPECT_EQ(logs.count_prefix("Failed to connect"), 0);
}

TEST(ConnectionLoop, LostStreamIsLoggedOnceAndReconnected) {
    FakeNode node([&](NodeStream& stream, int) {
        read_n(stream, 2);
        stream.Write(info_response());
        read_n(stream, 2);
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "node went away");
    });
    testing::LogCapture logs;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const cli::Opt opt = options(node.url());
    // Waiting for a second line proves that the loop reconnected after the first loss.
    run_until(opt, stop, [&] { return logs.count_prefix("Disconnected") >= 2; });
    EXPECT_GE(node.calls(), 2);
    // If the two counts agree, each disconnect line was a warning that carried the status text
    // sent by the node.
    EXPECT_EQ(logs.count("Disconnected from corvaned: node went away. Retrying", "WARN"),
              logs.count_prefix("Disconnected"));
    EXPECT_EQ(logs.count_prefix("devfund enabled"), 0);
}

// A node that answers the call with its response headers and then sends nothing: the connection
// is up once the headers come, so the miner starts and the error that ends the call later is a
// disconnection, not a failed connect.
TEST(ConnectionLoop, ResponseHeadersAloneOpenTheConnection) {
    testing::LogCapture logs;
    std::promise<void> started;
    std::shared_future<void> miner_started = started.get_future().share();
    FakeNode node([&](NodeStream& stream, int call) {
        stream.SendInitialMetadata();
        if (call == 0) miner_started.wait();
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "node went away");
    });
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const cli::Opt opt = options(node.url());
    std::once_flag once;
    run_until(opt, stop, [&] {
        if (logs.count("Launching: 0 cpu miners") >= 1)
            std::call_once(once, [&] { started.set_value(); });
        return logs.count_prefix("Disconnected") >= 2;
    });
    EXPECT_EQ(logs.count("Disconnected from corvaned: node went away. Retrying", "WARN"),
              logs.count_prefix("Disconnected"));
    EXPECT_EQ(logs.count_prefix("Failed to connect"), 0);
    EXPECT_GE(logs.count("Launching: 0 cpu miners"), 2);
}

TEST(ConnectionLoop, ThreadsDoNotPileUpAcrossReconnections) {
    // Leaked workers would add about 30 threads between the second call and the twelfth (3 for
    // each of 10 connections), far above the slack of 2 allowed at the end.
    constexpr int kConnections = 12;
    std::mutex mutex;
    std::vector<int> threads_at_call;
    FakeNode node([&](NodeStream& stream, int) {
        {
            std::lock_guard lock(mutex);
            // Sampled on entry, before this call has sent a template.
            threads_at_call.push_back(testing::process_threads());
        }
        read_n(stream, 2);
        stream.Write(info_response());
        read_n(stream, 2);
        protowire::GetBlockTemplateResponseMessage r;
        r.set_is_synced(true);
        *r.mutable_block() = testing::sample_block();
        stream.Write(protowire::wrap(std::move(r)));  // the workers mine until the call ends
        // Holds the stream open so that the workers have a job to mine when the call ends.
        std::this_thread::sleep_for(30ms);
        return grpc::Status::OK;
    });
    testing::LogCapture logs;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    cli::Opt opt = options(node.url());
    opt.num_threads = 3;
    run_until(opt, stop, [&] {
        std::lock_guard lock(mutex);
        return threads_at_call.size() >= kConnections;
    });
    // One less than the calls, because the last sample is taken as its call begins and the stop
    // may come before that connection launches its miners.
    EXPECT_GE(logs.count("Launching: 3 cpu miners"), kConnections - 1);
    // Between connections no worker of an earlier one is left. gRPC's own pools may grow by a
    // thread or two; leaked workers would add 3 per connection.
    EXPECT_LE(threads_at_call.back(), threads_at_call[1] + 2)
        << ::testing::PrintToString(threads_at_call);
}

}  // namespace
}  // namespace corvane::app
