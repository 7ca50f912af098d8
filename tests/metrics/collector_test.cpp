// The counters as a scrape shows them: what each event moves, and the text format of the result.

#include "metrics/collector.hpp"

#include <gtest/gtest.h>
#include <prometheus/text_serializer.h>

#include <thread>
#include <vector>

#include "metrics/miner_stats.hpp"

namespace corvane::metrics {
namespace {

std::string scrape(const MinerStats& stats, MinerStats::Clock::time_point now) {
    const BuildInfo info{"0.3.17", 4, "branch=portable,sha256=portable"};
    return prometheus::TextSerializer().Serialize(metric_families(stats.snapshot(now), info));
}

bool has_line(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(MetricsCollector, EveryEventMovesItsOwnSeries) {
    MinerStats stats;
    const auto t0 = MinerStats::Clock::now();
    const std::string before = scrape(stats, t0);
    // Before the first template the age is unknown, not zero.
    EXPECT_EQ(before.find("corvane_miner_seconds_since_last_template"), std::string::npos);
    EXPECT_TRUE(has_line(before, "corvane_miner_hashes_total 0")) << before;
    EXPECT_TRUE(has_line(before, "corvane_miner_node_connected 0")) << before;

    stats.connection_attempt();
    stats.connection_attempt();
    stats.connection_up();
    stats.template_received(true, t0);
    stats.template_received(true, t0);
    stats.notification();
    for (int i = 0; i < 3; ++i) stats.block_found();
    stats.block_submitted();
    stats.block_submitted();
    stats.block_accepted();
    stats.block_rejected(reject_reason_of(1));
    stats.block_rejected(reject_reason_of(2));
    stats.block_rejected(reject_reason_of(0));
    stats.block_rejected(reject_reason_of(7));
    stats.worker_hashes(0)->fetch_add(128);
    stats.worker_hashes(2)->fetch_add(256);

    const std::string text = scrape(stats, t0 + std::chrono::milliseconds(2500));
    const char* lines[] = {
        "corvane_miner_hashes_total 384",
        "corvane_miner_worker_hashes_total{worker=\"0\"} 128",
        "corvane_miner_worker_hashes_total{worker=\"1\"} 0",
        "corvane_miner_worker_hashes_total{worker=\"2\"} 256",
        "corvane_miner_blocks_found_total 3",
        "corvane_miner_blocks_submitted_total 2",
        "corvane_miner_blocks_accepted_total 1",
        "corvane_miner_blocks_rejected_total{reason=\"block_invalid\"} 1",
        "corvane_miner_blocks_rejected_total{reason=\"is_in_ibd\"} 1",
        "corvane_miner_blocks_rejected_total{reason=\"other\"} 2",
        "corvane_miner_templates_received_total 2",
        "corvane_miner_template_notifications_total 1",
        "corvane_miner_connection_attempts_total 2",
        "corvane_miner_disconnects_total 0",
        "corvane_miner_node_connected 1",
        "corvane_miner_node_synced 1",
        "corvane_miner_seconds_since_last_template 2.5",
        "corvane_miner_info{version=\"0.3.17\",threads=\"4\",kernels=\"branch=portable,sha256="
        "portable\"} 1",
        "# TYPE corvane_miner_blocks_found_total counter",
        "# TYPE corvane_miner_node_synced gauge",
    };
    for (const char* line : lines) EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;

    // A lost connection: counted, and neither connected nor synced until the next template.
    stats.connection_down();
    stats.connection_up();
    const std::string after = scrape(stats, t0);
    EXPECT_TRUE(has_line(after, "corvane_miner_disconnects_total 1")) << after;
    EXPECT_TRUE(has_line(after, "corvane_miner_node_connected 1")) << after;
    EXPECT_TRUE(has_line(after, "corvane_miner_node_synced 0")) << after;
    stats.template_received(false, t0);
    EXPECT_TRUE(has_line(scrape(stats, t0), "corvane_miner_node_synced 0"));
    stats.node_synced(true);
    EXPECT_TRUE(has_line(scrape(stats, t0), "corvane_miner_node_synced 1"));
}

// Workers of later connections reuse the counters of their index; adding workers moves none.
TEST(MetricsCollector, WorkerCountersStayPutWhileWorkersCountIntoThem) {
    MinerStats stats;
    std::atomic<std::uint64_t>* first = stats.worker_hashes(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&stats, t] {
            std::atomic<std::uint64_t>* mine = stats.worker_hashes(t);
            for (int i = 0; i < 10'000; ++i) mine->fetch_add(128, std::memory_order_relaxed);
        });
    }
    for (std::size_t i = 4; i < 200; ++i) stats.worker_hashes(i);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(stats.worker_hashes(0), first);
    const StatsSnapshot s = stats.snapshot();
    ASSERT_EQ(s.worker_hashes.size(), 200u);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(s.worker_hashes[t], 1'280'000u);
}

}  // namespace
}  // namespace corvane::metrics
