#include "miner/hashrate_reporter.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/log_capture.hpp"

namespace corvane::miner {
namespace {

using namespace std::chrono_literals;

struct RateCase {
    std::uint64_t count;
    double seconds;
    const char* text;
};

class HashrateFormat : public ::testing::TestWithParam<RateCase> {};

TEST_P(HashrateFormat, PicksTheUnitAndTwoDecimals) {
    const RateCase& c = GetParam();
    auto line = report_line(c.count, c.seconds, 1, true);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->level, log::Level::Info);
    EXPECT_EQ(line->message, std::string("Current hashrate is: ") + c.text);
}

// The rate is count over seconds: 12'345 in 10 s is 1234.5 per second, shown as 1.23 Khash/s. The
// unit is picked before rounding, so 999'999 prints as 1000.00 Khash/s, and 1e15 falls back to
// plain hash/s.
INSTANTIATE_TEST_SUITE_P(
    Rates, HashrateFormat,
    ::testing::Values(RateCase{8500, 10.0, "850.00 hash/s"},
                      RateCase{12'500'000, 10.0, "1.25 Mhash/s"},
                      RateCase{12'345, 10.0, "1.23 Khash/s"}, RateCase{999, 1.0, "999.00 hash/s"},
                      RateCase{1000, 1.0, "1.00 Khash/s"},
                      RateCase{999'999, 1.0, "1000.00 Khash/s"},  // below 1e6: still K
                      RateCase{2'500'000'000, 1.0, "2.50 Ghash/s"},
                      RateCase{3'000'000'000'000, 1.0, "3.00 Thash/s"},
                      RateCase{1'000'000'000'000'000, 1.0, "1000000000000000.00 hash/s"},
                      RateCase{128, 12.8, "10.00 hash/s"}));

TEST(HashrateReport, NotSyncedWarningOnEvenTicksOnlyAndOnlyWithoutAJob) {
    for (std::uint64_t index = 0; index < 6; ++index) {
        // Workers that have a job but counted nothing (a long throttle) are not a node out of sync.
        EXPECT_FALSE(report_line(0, 10.0, index, true)) << index;
        auto line = report_line(0, 10.0, index, false);
        if (index % 2 == 1) {
            EXPECT_FALSE(line) << index;
            continue;
        }
        ASSERT_TRUE(line) << index;
        EXPECT_EQ(line->level, log::Level::Warn);
        EXPECT_EQ(line->message, "Zadaduda is still not synced");
    }
    // A count is reported as usual, on any tick, job or not.
    EXPECT_EQ(report_line(128, 10.0, 3, false)->level, log::Level::Info);
    EXPECT_EQ(report_line(128, 10.0, 0, true)->level, log::Level::Info);
}

TEST(HashrateReport, LateTickDelaysTheNextInsteadOfBursting) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point due = Clock::time_point{} + 100s;
    // A wake-up 1 ms late keeps the old schedule, due + 10 s and not due + 10.001 s, so small
    // delays do not add up.
    EXPECT_EQ(next_tick(due, due + 1ms, 10s), due + 10s);  // on time
    EXPECT_EQ(next_tick(due, due + 35s, 10s), due + 45s);  // late: one period after waking
}

TEST(HashrateReporter, ReportsEachPeriodAndStopsWhenDropped) {
    testing::LogCapture logs;
    auto count = std::make_shared<std::atomic<std::uint64_t>>(1280);
    {
        HashrateReporter reporter(count, 40ms, [] { return true; });
        // The first report takes the 1280 counted before it; on a loaded machine the reporter's
        // thread may wake well after its period.
        for (const auto deadline = std::chrono::steady_clock::now() + 30s;
             logs.records().empty() && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(5ms);
    }
    const int after_drop = static_cast<int>(logs.records().size());
    std::this_thread::sleep_for(100ms);
    const auto records = logs.records();
    EXPECT_EQ(static_cast<int>(records.size()), after_drop);
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0].target, "corvane_miner::miner");
    EXPECT_TRUE(records[0].message.starts_with("Current hashrate is: ")) << records[0].message;
    EXPECT_EQ(count->load(), 0u);
}

}  // namespace
}  // namespace corvane::miner
