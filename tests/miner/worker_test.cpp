#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "client/submission_sender.hpp"
#include "miner/worker_loop.hpp"
#include "pow/header_hash.hpp"
#include "support/log_capture.hpp"
#include "support/sample_block.hpp"

namespace corvane::miner {
namespace {

using namespace std::chrono_literals;
using testing::fake_job;

struct Evaluation {
    std::uint32_t job;  // the tag of the job copy
    std::uint64_t nonce;
};

// A worker on its own thread with a scripted evaluation: `step` runs on the worker thread for
// every nonce, sees the record so far and says whether the nonce is a solution.
struct WorkerFixture : ::testing::Test {
    std::shared_ptr<JobSlot> slot = std::make_shared<JobSlot>();
    // Room for 16 messages, so the tests that submit a few solutions do not block. A test that
    // needs another capacity replaces the queue before start(), which hands it to the worker.
    std::shared_ptr<client::OutboundQueue> queue = std::make_shared<client::OutboundQueue>(16);
    HashCounter count = std::make_shared<std::atomic<std::uint64_t>>(0);
    StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    std::vector<Evaluation> seen;
    std::thread thread;

    // Nonces per evaluator call; 1 drives the loop with an evaluator of single nonces.
    std::size_t batch = 1;
    // Every batch handed to the evaluator, as (first nonce, count).
    std::vector<std::pair<std::uint64_t, std::size_t>> batches;

    void start(std::uint64_t nonce, std::function<bool(const JobCopy&, std::uint64_t)> step,
               std::optional<std::chrono::nanoseconds> throttle = std::nullopt) {
        auto sink = std::make_shared<client::SubmissionSender>(client::OutboundSender(queue));
        MinerWorker worker{slot, nullptr, nonce, sink, count, stop, throttle, std::nullopt};
        auto record = [this, step = std::move(step)](const JobCopy& job, std::uint64_t n) {
            seen.push_back({job.block.header().version(), n});
            return pow::PowValue{step(job, n), {}};
        };
        if (batch == 1) {
            thread = std::thread([worker = std::move(worker), record]() mutable {
                run_worker(std::move(worker), record);
            });
            return;
        }
        struct Batched {
            WorkerFixture* fixture;
            decltype(record) one;
            std::size_t batch_size() const { return fixture->batch; }
            void operator()(const JobCopy& job, std::uint64_t first, std::size_t n,
                            pow::PowValue* out) {
                fixture->batches.emplace_back(first, n);
                for (std::size_t k = 0; k < n; ++k) out[k] = one(job, first + k);
            }
        };
        thread =
            std::thread([worker = std::move(worker), evaluator = Batched{this, record}]() mutable {
                run_worker(std::move(worker), std::move(evaluator));
            });
    }
    void join() { thread.join(); }
    ~WorkerFixture() override {
        if (thread.joinable()) {
            slot->close();
            queue->interrupt();
            thread.join();
        }
    }
};

// The loop's semantics hold whatever the evaluator's batch size.
struct BatchedWorker : WorkerFixture, ::testing::WithParamInterface<std::size_t> {
    BatchedWorker() { batch = GetParam(); }
    // No batch crosses a checkpoint, and the batches cover the nonces seen, in order.
    void expect_batches_respect_checkpoints() const {
        std::size_t covered = 0;
        for (auto [first, n] : batches) {
            ASSERT_GE(n, 1u);
            ASSERT_LE(n, batch);
            // The low seven bits give the position within a block of 128. At nonce 1016 that is
            // 120, so a batch of 16 must be cut to 8 or fewer to stop at 1024.
            EXPECT_LE((first & 127) + n, 128u) << "batch at " << first << " crosses a checkpoint";
            ASSERT_EQ(seen[covered].nonce, first);
            covered += n;
        }
        // With batch 1 the single-nonce evaluator is used and batches stays empty, so there is
        // nothing to compare.
        if (batch > 1) {
            EXPECT_EQ(covered, seen.size());
        }
    }
};
INSTANTIATE_TEST_SUITE_P(BatchSizes, BatchedWorker, ::testing::Values(1, 8, 16));

TEST_P(BatchedWorker, FollowsTheSlotAtCheckpointsWithoutResettingTheNonce) {
    auto a = fake_job(1), b = fake_job(2), c = fake_job(3);
    slot->publish(a);
    // The null published at 1100 is replaced by c at 1151, before the checkpoint at 1152 reads the
    // slot, so the worker goes straight from b to c.
    start(1000, [&](const JobCopy&, std::uint64_t n) {
        if (n == 1010) slot->publish(b);        // picked up at 1024
        if (n == 1100) slot->publish(nullptr);  // idle after 1151
        if (n == 1151) slot->publish(c);        // resumes at 1152
        if (n == 1160) slot->close();           // ends at the checkpoint of 1280
        return false;
    });
    join();

    // 24 nonces up to 1024, then two full blocks of 128, make 280.
    ASSERT_EQ(seen.size(), 1280u - 1000u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const std::uint64_t n = 1000 + i;
        ASSERT_EQ(seen[i].nonce, n);
        const std::uint32_t expected = n < 1024 ? 1 : n < 1152 ? 2 : 3;
        ASSERT_EQ(seen[i].job, expected) << "nonce " << n;
    }
    // Checkpoints at 1024, 1152 and 1280; the first credits 128 after only 24 nonces.
    EXPECT_EQ(count->load(), 3u * 128u);
    expect_batches_respect_checkpoints();
}

TEST_P(BatchedWorker, UnalignedStartReachesTheCheckpointExactly) {
    slot->publish(fake_job(1));
    start(1003, [&](const JobCopy&, std::uint64_t n) {
        if (n == 1003) stop->store(true);  // seen at the checkpoint of 1024
        return false;
    });
    join();
    // 1003 is at position 107 of its block, so 128 - 107 = 21 nonces remain, and the count is
    // still credited with a full 128.
    ASSERT_EQ(seen.size(), 21u);
    EXPECT_EQ(seen.back().nonce, 1023u);
    EXPECT_EQ(count->load(), 128u);
    expect_batches_respect_checkpoints();
}

TEST_F(WorkerFixture, StaysIdleUntilTheFirstJob) {
    start(7, [](const JobCopy&, std::uint64_t) { return false; });
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(seen.empty());
    slot->publish(fake_job(5));
    while (count->load() == 0) std::this_thread::sleep_for(1ms);
    slot->close();
    join();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().nonce, 7u);
    EXPECT_EQ(seen.front().job, 5u);
}

TEST_P(BatchedWorker, NonceWrapsToZero) {
    slot->publish(fake_job(1));
    // Two nonces remain before 2^64, and the wrap to 0 is itself a checkpoint. The stop set at
    // nonce 3 comes after it, so the loop runs on to 128: 2 + 128 = 130 nonces.
    start(0xFFFFFFFFFFFFFFFEULL, [&](const JobCopy&, std::uint64_t n) {
        if (n == 3) stop->store(true);  // seen at the checkpoint of 128
        return false;
    });
    join();
    ASSERT_EQ(seen.size(), 130u);
    EXPECT_EQ(seen[0].nonce, 0xFFFFFFFFFFFFFFFEULL);
    EXPECT_EQ(seen[1].nonce, 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_EQ(seen[2].nonce, 0u);
    EXPECT_EQ(seen.back().nonce, 127u);
    EXPECT_EQ(count->load(), 2u * 128u);  // checkpoints at 0 and 128
    expect_batches_respect_checkpoints();
}

TEST_P(BatchedWorker, SubmitsEverySolutionOfABatchAndGoesOn) {
    testing::LogCapture logs;
    auto job = fake_job(1);
    slot->publish(job);
    // 505 and 506 fall into one batch for sizes 8 and 16, so the loop must not stop at the first
    // hit in the output array. The close at 600 takes effect at 640.
    start(500, [&](const JobCopy&, std::uint64_t n) {
        if (n == 600) slot->close();
        return n == 505 || n == 506;
    });
    join();
    EXPECT_EQ(seen.back().nonce, 639u);  // mining went on after both solutions

    // Solutions must arrive in nonce order.
    for (std::uint64_t nonce : {505u, 506u}) {
        auto m = queue->pop();
        ASSERT_TRUE(m);
        ASSERT_EQ(m->payload_case(), protowire::ZadadudaMessage::kSubmitBlockRequest);
        const protowire::SubmitBlockRequestMessage& submit = m->submitblockrequest();
        EXPECT_FALSE(submit.allow_non_daa_blocks());
        // The template block exactly, apart from the nonce.
        protowire::RpcBlock expected = job->block;
        expected.mutable_header()->set_nonce(nonce);
        EXPECT_EQ(submit.block().SerializeAsString(), expected.SerializeAsString());

        // The logged hash is that of the block with the winning nonce filled in, not of the
        // template.
        auto hash = pow::block_hash(expected.header());
        ASSERT_TRUE(hash);
        EXPECT_EQ(logs.count("Found a block: " + hash.value().to_hex(), "INFO"), 1);
    }
    EXPECT_EQ(queue->size(), 0u);
    EXPECT_EQ(job->block.header().nonce(), 0u);  // the shared job is untouched
}

TEST_F(WorkerFixture, FailedSubmissionEndsTheWorkerSilently) {
    testing::LogCapture logs;
    slot->publish(fake_job(1));
    // Closed before the worker starts, so its first submission fails. Nothing else tells the loop
    // to stop: that join() returns at nonce 12, well before the checkpoint at 128, shows that the
    // failure ended it.
    queue->close();
    start(10, [](const JobCopy&, std::uint64_t n) { return n == 12; });
    join();
    EXPECT_EQ(seen.back().nonce, 12u);
    EXPECT_EQ(logs.count_prefix("Found a block"), 0);
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(WorkerFixture, BlockedSubmissionGivesUpWhenTheSlotCloses) {
    // The capacity of one is taken up by a filler message, so the worker has to wait when it
    // submits.
    queue = std::make_shared<client::OutboundQueue>(1);
    ASSERT_TRUE(queue->push(protowire::ZadadudaMessage{}));  // full: nobody drains it
    slot->publish(fake_job(1));
    std::atomic<bool> found{false};
    start(10, [&](const JobCopy&, std::uint64_t n) {
        found = true;
        return true;
    });
    while (!found) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);  // now waiting for room
    // The slot is closed before the interrupt, so a sender woken by the interrupt already finds it
    // closed.
    slot->close();
    queue->interrupt();
    join();
    EXPECT_EQ(seen.size(), 1u);
    // Just the filler is left: the solution was dropped, not queued late.
    EXPECT_EQ(queue->size(), 1u);
}

TEST_F(WorkerFixture, ThrottleSleepsAfterEveryNonceButNeverDelaysTearDown) {
    slot->publish(fake_job(1));
    std::atomic<bool> evaluated{false};
    start(
        10,
        [&](const JobCopy&, std::uint64_t) {
            evaluated = true;
            return false;
        },
        std::chrono::hours(1));
    while (!evaluated) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(seen.size(), 1u);  // asleep after the first nonce
    const auto start_close = std::chrono::steady_clock::now();
    slot->close();
    join();
    // The limit is generous for slow machines, yet far below the hour that an uninterrupted sleep
    // would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start_close, 10s);
}

TEST_F(WorkerFixture, ThrottleOfZeroStillMines) {
    slot->publish(fake_job(1));
    start(
        0,
        [&](const JobCopy&, std::uint64_t n) {
            if (n == 200) slot->close();
            return false;
        },
        std::chrono::nanoseconds(0));
    join();
    // Closed at 200, the loop still finishes its block, so nonces 0 to 255 are seen.
    EXPECT_EQ(seen.size(), 256u);
}

// The real evaluation end to end: with the easiest target about half of all nonces solve, and
// every submitted block must meet its target.
TEST(PowWorker, SubmitsOnlyBlocksThatMeetTheTarget) {
    testing::LogCapture logs;
    auto job = pow::MiningJob::create(testing::sample_block(0x207fffff));
    ASSERT_TRUE(job) << job.error().text;
    auto slot = std::make_shared<JobSlot>();
    auto queue = std::make_shared<client::OutboundQueue>(4);
    auto count = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    slot->publish(job.value());
    auto sink = std::make_shared<client::SubmissionSender>(client::OutboundSender(queue));
    std::thread worker(run_pow_worker, MinerWorker{slot, nullptr, 42, sink, count, stop,
                                                   std::nullopt, std::nullopt});
    std::vector<protowire::ZadadudaMessage> submitted;
    for (int i = 0; i < 4; ++i) submitted.push_back(*queue->pop());
    slot->close();
    queue->close();
    worker.join();

    for (const auto& m : submitted) {
        const protowire::RpcBlockHeader& header = m.submitblockrequest().block().header();
        const pow::PowValue value = pow::evaluate_nonce(job.value()->pow_state, job.value()->matrix,
                                                        job.value()->target, header.nonce());
        EXPECT_TRUE(value.found) << header.nonce();
        EXPECT_LE(value.value, job.value()->target);
        EXPECT_EQ(logs.count("Found a block: " + pow::block_hash(header).value().to_hex()), 1);
    }
}

}  // namespace
}  // namespace corvane::miner
