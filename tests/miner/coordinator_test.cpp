#include "miner/coordinator.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

#include <thread>

#include "client/submission_sender.hpp"
#include "miner/cpu_affinity.hpp"
#include "miner/thread_count.hpp"
#include "support/log_capture.hpp"
#include "support/process_threads.hpp"
#include "support/sample_block.hpp"

namespace corvane::miner {
namespace {

using namespace std::chrono_literals;

// The fewest threads seen over a short while: threads that were joined leave the list soon.
int baseline_threads() {
    int n = testing::process_threads();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Takes the lowest of about fifty samples over 100 ms, because an exiting thread can only
        // make the count too high.
        n = std::min(n, testing::process_threads());
    }
    return n;
}

// A joined thread can still be listed for a moment while the kernel finishes its exit: wait for
// the count to settle at `expected` (a leaked thread never lets it).
int settled_threads(int expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int n = testing::process_threads();
    while (n != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        n = testing::process_threads();
    }
    // On a timeout this returns the last count seen, so the caller's expectation fails with the
    // real number.
    return n;
}

struct CoordinatorFixture : ::testing::Test {
    std::shared_ptr<client::OutboundQueue> queue = std::make_shared<client::OutboundQueue>();
    StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    testing::LogCapture logs;

    std::unique_ptr<MinerCoordinator> make(std::optional<std::uint16_t> threads,
                                           std::chrono::nanoseconds period = kReportPeriod) {
        return std::make_unique<MinerCoordinator>(
            std::make_shared<client::SubmissionSender>(client::OutboundSender(queue)), threads,
            std::nullopt, stop, period);
    }
};

constexpr const char* kNotSynced = "Zadaduda is not synced, skipping current template";

// The warning belongs to the change from synced to not synced. The first empty template logs it,
// the second is silent, and a good template in between arms it again.
TEST_F(CoordinatorFixture, NotSyncedWarningOncePerTransition) {
    auto miner = make(0);
    EXPECT_EQ(logs.count("Launching: 0 cpu miners", "INFO"), 1);
    EXPECT_EQ(miner->worker_count(), 0u);

    ASSERT_TRUE(miner->handle_template(std::nullopt));  // is_synced starts true
    ASSERT_TRUE(miner->handle_template(std::nullopt));
    EXPECT_EQ(logs.count(kNotSynced, "WARN"), 1);

    ASSERT_TRUE(miner->handle_template(testing::sample_block()));
    const JobPtr job = miner->slot().current();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->block.header().daa_score(), 123456u);

    ASSERT_TRUE(miner->handle_template(std::nullopt));
    EXPECT_EQ(logs.count(kNotSynced, "WARN"), 2);
    // Losing sync also takes the job away, so workers do not go on with an old template.
    EXPECT_EQ(miner->slot().current(), nullptr);
}

TEST_F(CoordinatorFixture, BadTemplateKeepsTheCurrentJob) {
    auto miner = make(0);
    ASSERT_TRUE(miner->handle_template(testing::sample_block()));
    const JobPtr good = miner->slot().current();

    protowire::RpcBlock headerless = testing::sample_block();
    headerless.clear_header();
    Status s = miner->handle_template(headerless);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text, "Header is missing");
    // Comparing the pointers shows that the very same job is still published, not an equal one
    // rebuilt.
    EXPECT_EQ(miner->slot().current(), good);

    protowire::RpcBlock bad_hash = testing::sample_block();
    bad_hash.mutable_header()->set_hash_merkle_root("not hex");
    EXPECT_FALSE(miner->handle_template(bad_hash).ok());
    EXPECT_EQ(miner->slot().current(), good);
}

// The state changes to synced as soon as a block arrives, even if no job can be made from it. The
// next empty template is therefore a new transition and warns a second time.
TEST_F(CoordinatorFixture, HeaderlessTemplateStillCountsAsSynced) {
    auto miner = make(0);
    ASSERT_TRUE(miner->handle_template(std::nullopt));
    protowire::RpcBlock headerless;
    EXPECT_FALSE(miner->handle_template(headerless).ok());
    ASSERT_TRUE(miner->handle_template(std::nullopt));
    EXPECT_EQ(logs.count(kNotSynced), 2);
}

// A job is published but nobody hashes, so the reporter sees no progress and warns instead of
// printing a rate of zero.
TEST_F(CoordinatorFixture, WithoutWorkersTheReporterWarnsNotSynced) {
    auto miner = make(0, 20ms);
    ASSERT_TRUE(miner->handle_template(testing::sample_block()));
    while (logs.count("Zadaduda is still not synced", "WARN") == 0)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(logs.count_prefix("Current hashrate is:"), 0);
}

// With a long throttle a worker's checkpoint comes seldom and most reports count nothing; the
// warning follows the job, not the count.
TEST_F(CoordinatorFixture, SlowWorkersWithAJobGetNoNotSyncedWarning) {
    auto miner = std::make_unique<MinerCoordinator>(
        std::make_shared<client::SubmissionSender>(client::OutboundSender(queue)), 1,
        std::uint64_t{250}, stop, 20ms);
    ASSERT_TRUE(miner->handle_template(testing::sample_block()));
    std::this_thread::sleep_for(60ms);  // reports that may have looked before the job came
    const int before = logs.count("Zadaduda is still not synced");
    std::this_thread::sleep_for(400ms);  // about 20 reports, none with a checkpoint (every 32 s)
    EXPECT_EQ(logs.count("Zadaduda is still not synced"), before);

    ASSERT_TRUE(miner->handle_template(std::nullopt));  // not synced: the slot empties
    while (logs.count("Zadaduda is still not synced", "WARN") == before)
        std::this_thread::sleep_for(5ms);
}

TEST_F(CoordinatorFixture, WorkersMineThePublishedJobAndAreCounted) {
    auto miner = make(2, 20ms);
    EXPECT_EQ(miner->worker_count(), 2u);
    ASSERT_TRUE(miner->handle_template(testing::sample_block()));
    while (logs.count_prefix("Current hashrate is: ") == 0) std::this_thread::sleep_for(5ms);
}

TEST_F(CoordinatorFixture, DroppingTheCoordinatorEndsItsThreads) {
    // A thread sanitizer starts a thread of its own with the first thread a program creates:
    // create one first so that it is part of the baseline. The threads of an earlier test's
    // coordinator may still be finishing their exit.
    std::thread([] {}).join();
    const int before = baseline_threads();
    // Even rounds publish a job and odd rounds do not, so shutdown is tried both with workers that
    // have work and with workers still waiting for it.
    for (int round = 0; round < 5; ++round) {
        auto miner = make(4, 10ms);
        EXPECT_EQ(settled_threads(before + 4 + 1), before + 4 + 1);  // workers and the reporter
        if (round % 2 == 0) {
            ASSERT_TRUE(miner->handle_template(testing::sample_block()));
        }
        std::this_thread::sleep_for(20ms);
        // Destroying the coordinator has to end the four workers and the reporter, which brings
        // the count back to the baseline.
        miner.reset();
        EXPECT_EQ(settled_threads(before), before) << "round " << round;
    }
}

TEST(ThreadCount, DefaultsToAllowedPhysicalCoresAndTakesTheOptionAsIs) {
    EXPECT_EQ(worker_thread_count(0), 0u);
    EXPECT_EQ(worker_thread_count(3), 3u);
    const std::uint16_t detected = worker_thread_count(std::nullopt);
    EXPECT_GE(detected, 1u);
    EXPECT_LE(detected, std::max<std::size_t>(1, allowed_cpus().size()));
    if (auto cores = allowed_core_count()) {
        EXPECT_EQ(detected, *cores);
    }
}

TEST(ThrottleDuration, MillisecondsBecomeADurationThatCannotOverflow) {
    EXPECT_FALSE(throttle_duration(std::nullopt));
    EXPECT_EQ(*throttle_duration(0), 0ns);
    EXPECT_EQ(*throttle_duration(1500), 1500ms);
    // This many milliseconds, times a million, is far beyond a 64-bit count of nanoseconds. The
    // result need only stay very long; a wrapped value could come out short or negative.
    EXPECT_GT(*throttle_duration(UINT64_MAX), 24h * 365 * 10);
}

}  // namespace
}  // namespace corvane::miner
