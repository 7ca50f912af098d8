// The connection loop, in this process, against a node that mines a moment with the miner and then
// ends the call with an error status: hundreds of connections are opened, mined on, dropped and
// torn down, and the process must keep no more threads, descriptors or memory than it settled at
// early in the run.
//
// CORVANE_SOAK_RECONNECTIONS raises the number of reconnections (200 by default) for a long run
// by hand; see docs/FAULTS.md.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/connection_loop.hpp"
#include "cli/opt.hpp"
#include "log/log.hpp"
#include "process_sample.hpp"
#include "stderr_file.hpp"
#include "support/node_process.hpp"

namespace corvane::soak {
namespace {

using namespace std::chrono_literals;
using testing::NodeCounts;
using testing::NodeProcess;

constexpr std::uint64_t kDefaultReconnections = 200;
constexpr std::uint64_t kMinWarmUp = 100;
constexpr auto kRetryDelay = 5ms;
constexpr std::uint16_t kWorkers = 2;

// Every call: the two templates the miner asks for at once go out, the first notification (after
// kNotifyEveryMs) brings a third request, and the node ends the call instead of answering it.
// With a block expected every kDifficulty hashes the workers find and submit blocks in that time,
// and some submissions are still on their way as the call ends.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' own allocators keep freed memory in quarantine and shadow it: neither resident
// memory nor the allocator's statistics say anything about the program then. Hashing is many
// times slower, so connections last longer for the workers to find blocks in them.
constexpr bool kMemoryMeasured = false;
constexpr const char* kNotifyEveryMs = "150";
#else
constexpr bool kMemoryMeasured = true;
constexpr const char* kNotifyEveryMs = "20";
#endif
constexpr const char* kDifficulty = "4";
constexpr auto kStall = 30s;  // no call closing for this long means the loop is stuck

// Bounds. Between connections this version of the gRPC library keeps no thread and no socket of
// its own (the floor is this thread, the loop's and the node reader's), so the slack is for a
// library pool that grows a little late in a run; a connection's workers, writer or reporter left
// behind would add kWorkers + 2 threads per reconnection and blow through it at once.
constexpr int kThreadSlack = 2;
constexpr int kFdSlack = 4;
// Over the second half of the run (from reconnection 100 of 200). The allocator's count of bytes
// in use is the figure that shows a leak: 256 KiB over 100 reconnections is 2.6 KiB each, less
// than a forgotten job, template envelope or channel; the gRPC library's own caches add a few
// bytes per reconnection. Resident memory keeps rising for the first thousand or so
// reconnections before it levels off: every connection starts new threads, and glibc gives
// threads arenas of their own (up to eight per core), each keeping the pages it has used.
constexpr long kHeapSlackKib = 256;
constexpr long kRssSlackKib = 8 * 1024;

constexpr std::string_view kDisconnected = "Disconnected from corvaned: ";
constexpr std::string_view kDropped = "corvane-testnode dropped the stream. Retrying";
// A notification read just before the drop is answered into the closed queue.
constexpr std::string_view kClosedQueue = "channel closed. Retrying";

std::uint64_t reconnections_wanted() {
    const char* text = std::getenv("CORVANE_SOAK_RECONNECTIONS");
    if (!text || !*text) return kDefaultReconnections;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (*end != '\0' || n < kDefaultReconnections) {
        std::printf("soak: CORVANE_SOAK_RECONNECTIONS=%s ignored (at least %llu)\n", text,
                    static_cast<unsigned long long>(kDefaultReconnections));
        return kDefaultReconnections;
    }
    return n;
}

struct Checkpoint {
    std::uint64_t reconnection;
    ProcessSample sample;
    int peak_threads = 0;  // during the window, connections included
};

std::string describe(const std::vector<Checkpoint>& points) {
    std::string out = "soak:";
    for (std::size_t i = 0; i < points.size(); ++i)
        out += (i == 0 ? " reconnection " : "; ") + std::to_string(points[i].reconnection) + " " +
               to_string(points[i].sample);
    return out;
}

struct MinerLog {
    std::uint64_t launched = 0;
    std::uint64_t disconnected = 0;
    std::uint64_t found = 0;
    std::vector<std::string> unexpected;  // the first few
};

MinerLog read_miner_log(const StderrFile& file) {
    MinerLog log;
    const auto note = [&](std::string_view line) {
        if (log.unexpected.size() < 10) log.unexpected.emplace_back(line);
    };
    file.for_each_line([&](std::string_view line) {
        LogRecord r;
        if (!parse_log_record(line, r)) return note(line);
        if (r.message == "Launching: 2 cpu miners") {
            ++log.launched;
        } else if (r.message.starts_with(kDisconnected)) {
            const std::string_view why = r.message.substr(kDisconnected.size());
            if (why == kDropped || why == kClosedQueue)
                ++log.disconnected;
            else
                note(line);
        } else if (r.message.starts_with("Found a block: ")) {
            ++log.found;
        } else if (r.level != "INFO") {
            note(line);
        }
    });
    return log;
}

TEST(SoakReconnect, ThreadsDescriptorsAndMemoryStayFlatOverReconnections) {
    const std::uint64_t wanted = reconnections_wanted();
    const std::uint64_t half = std::max(kMinWarmUp, wanted / 2);
    const auto started = std::chrono::steady_clock::now();

    // A node left behind stops by itself well after the run should have ended.
    const std::string exit_after_s = std::to_string(600 + wanted / 2);
    std::string error;
    std::unique_ptr<NodeProcess> node = NodeProcess::start(
        {"--listen", "127.0.0.1:0", "--fault", "drop-error", "--fault-after", "2", "--notify-every",
         kNotifyEveryMs, "--difficulty", kDifficulty, "--exit-after", exit_after_s},
        error);
    ASSERT_TRUE(node) << error;

    StderrFile log_file;
    ASSERT_TRUE(log_file.ok());
    ::unsetenv("CORVANE_LOG");
    ::setenv("CORVANE_LOG_STYLE", "never", 1);
    log::init_logger(false, false);

    cli::Opt opt;
    opt.mining_address = "corvane:qsoakminingaddress";
    opt.zadaduda_address = "grpc://127.0.0.1:" + std::to_string(node->port());
    opt.num_threads = kWorkers;

    auto stop_flag = std::make_shared<std::atomic<bool>>(false);
    std::promise<void> loop_returned;
    std::future<void> returned = loop_returned.get_future();
    std::thread loop([&] {
        app::run_connection_loop(opt, stop_flag, kRetryDelay);
        loop_returned.set_value();
    });

    // Samples after the first reconnection, half way and at the end (and every 1,000th on a long
    // run, for the record), each the minimum over the next two reconnections.
    std::vector<std::uint64_t> marks{1};
    for (std::uint64_t k = 1000; k < wanted; k += 1000)
        if (k != half) marks.push_back(k);
    marks.push_back(half);
    marks.push_back(wanted);
    std::sort(marks.begin(), marks.end());
    std::vector<Checkpoint> points;
    bool stalled = false;
    for (const std::uint64_t mark : marks) {
        for (std::uint64_t k = node->counts().closed + 1; k <= mark && !stalled; ++k)
            stalled = !node->wait_closed(k, kStall);
        if (stalled) break;
        const auto window_start = std::chrono::steady_clock::now();
        ProcessSample peak;
        const ProcessSample low = settled_sample(
            [&] {
                return node->counts().closed >= mark + 2 ||
                       std::chrono::steady_clock::now() - window_start > kStall;
            },
            &peak);
        points.push_back({mark, low, peak.threads});
        if (wanted > kDefaultReconnections) {
            std::printf("%s peak_threads=%d\n", describe({points.back()}).c_str(), peak.threads);
            std::fflush(stdout);
        }
    }

    stop_flag->store(true);
    if (returned.wait_for(kStall) != std::future_status::ready) {
        // Stuck inside a pass: nothing sensible can follow in this process.
        std::printf("soak: the connection loop did not return within %llds of the stop flag\n%s",
                    static_cast<long long>(kStall.count()), log_file.tail().c_str());
        std::fflush(stdout);
        std::abort();
    }
    loop.join();
    const NodeCounts counts = node->counts();
    const int node_status = node->stop();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    ASSERT_FALSE(stalled) << "no call closed for " << kStall.count() << "s after " << counts.closed
                          << " reconnections\nnode:\n"
                          << node->tail() << "miner:\n"
                          << log_file.tail();
    ASSERT_EQ(points.size(), marks.size());
    // The node stopped on the signal rather than died (a sanitizer's exit status after a report of
    // its own is left to the sanitizer run, which collects the reports).
    EXPECT_LT(node_status, 128) << node->tail();

    const auto at = [&](std::uint64_t mark) {
        return *std::find_if(points.begin(), points.end(),
                             [&](const Checkpoint& c) { return c.reconnection == mark; });
    };
    const Checkpoint first = at(1);
    const Checkpoint middle = at(half);
    const Checkpoint last = at(wanted);
    const std::string samples = describe({first, middle, last});
    const MinerLog miner = read_miner_log(log_file);
    std::printf("%s\n", samples.c_str());
    std::printf(
        "soak: %llu reconnections in %.1fs; up to %d threads during a connection; blocks "
        "found=%llu valid=%llu invalid=%llu\n",
        static_cast<unsigned long long>(counts.closed), seconds, last.peak_threads,
        static_cast<unsigned long long>(miner.found), static_cast<unsigned long long>(counts.valid),
        static_cast<unsigned long long>(counts.invalid));
    std::fflush(stdout);
    RecordProperty("samples", samples);

    EXPECT_LE(last.sample.threads, first.sample.threads + kThreadSlack) << samples;
    EXPECT_LE(last.sample.fds, first.sample.fds + kFdSlack) << samples;
    if (kMemoryMeasured) {
        EXPECT_LE(last.sample.heap_kib, middle.sample.heap_kib + kHeapSlackKib) << samples;
        EXPECT_LE(last.sample.rss_kib, middle.sample.rss_kib + kRssSlackKib) << samples;
    }

    // Every call the node saw had its own coordinator and its one disconnection line, the blocks
    // were good, and nothing else was worth a warning.
    EXPECT_GE(counts.dropped, wanted);
    EXPECT_EQ(miner.launched, counts.opened) << log_file.tail();
    // The stop flag may be found while the last drop is on its way: that call ends quietly.
    EXPECT_LE(miner.disconnected, counts.dropped) << log_file.tail();
    EXPECT_GE(miner.disconnected + 1, counts.dropped) << log_file.tail();
    EXPECT_GT(counts.valid, 0u) << node->summary();
    EXPECT_EQ(counts.invalid, 0u) << node->first_invalid();
    std::string unexpected;
    for (const std::string& line : miner.unexpected) unexpected += line + "\n";
    EXPECT_TRUE(unexpected.empty()) << unexpected;
}

}  // namespace
}  // namespace corvane::soak
