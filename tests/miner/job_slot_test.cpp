#include "miner/job_slot.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/sample_block.hpp"

namespace corvane::miner {
namespace {

using namespace std::chrono_literals;
using testing::fake_job;

TEST(JobSlot, PublishSwapsByIdentityAndHandsBackThePrevious) {
    JobSlot slot;
    EXPECT_EQ(slot.current(), nullptr);
    const std::uint64_t g0 = slot.generation();

    auto a = fake_job(1);
    auto b = fake_job(1);  // equal contents, another job
    EXPECT_EQ(slot.publish(a), nullptr);
    EXPECT_EQ(slot.current(), a);
    EXPECT_EQ(slot.publish(b), a);
    EXPECT_EQ(slot.current(), b);
    EXPECT_NE(slot.current(), a);
    EXPECT_EQ(slot.publish(nullptr), b);
    EXPECT_EQ(slot.current(), nullptr);
    // The generation rises by one per publish, and publishing null counts too.
    EXPECT_EQ(slot.generation(), g0 + 3);
}

TEST(JobSlot, IdleWaiterNeverMissesAPublish) {
    // A lost wake-up leaves a waiter asleep for ever; many rounds make the race likely.
    JobSlot slot;
    JobPtr cached;
    for (int round = 0; round < 2000; ++round) {
        auto next = fake_job(round);
        std::optional<JobPtr> seen;
        // The waiter may start before or after the publish below, and both orders must end with
        // the new job. As cached keeps the last job alive, next cannot reuse its address and look
        // unchanged.
        std::thread waiter([&] { seen = slot.wait_for_change(cached); });
        slot.publish(next);
        waiter.join();
        ASSERT_TRUE(seen);
        ASSERT_EQ(*seen, next);
        cached = next;
    }
}

TEST(JobSlot, WaiterReturnsAtOnceWhenTheSlotAlreadyChanged) {
    JobSlot slot;
    auto a = fake_job(1);
    slot.publish(a);
    auto seen = slot.wait_for_change(nullptr);
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, a);
}

TEST(JobSlot, CloseWakesWaitersAndSleepers) {
    JobSlot slot;
    // Both results start with the value the test must not end with, so the checks prove that the
    // threads overwrote them.
    std::optional<JobPtr> seen = fake_job(1);
    bool slept_through = true;
    std::thread waiter([&] { seen = slot.wait_for_change(nullptr); });
    std::thread sleeper([&] { slept_through = slot.sleep_unless_closed(1h); });
    std::this_thread::sleep_for(20ms);
    slot.close();
    waiter.join();
    sleeper.join();
    EXPECT_FALSE(seen.has_value());
    EXPECT_FALSE(slept_through);
    EXPECT_TRUE(slot.closed());
    // A wait begun after the close returns empty too, instead of blocking.
    EXPECT_FALSE(slot.wait_for_change(nullptr).has_value());
}

TEST(JobSlot, PublishDoesNotCutASleepShort) {
    JobSlot slot;
    std::thread publisher([&] {
        std::this_thread::sleep_for(5ms);
        slot.publish(fake_job(1));
    });
    const auto start = std::chrono::steady_clock::now();
    // True means that the full time passed; the publish 5 ms in must not end the sleep.
    EXPECT_TRUE(slot.sleep_unless_closed(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    publisher.join();
}

}  // namespace
}  // namespace corvane::miner
