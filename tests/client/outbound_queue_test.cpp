#include "client/outbound_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "protowire/envelope.hpp"

namespace corvane::client {
namespace {

using namespace std::chrono_literals;

protowire::ZadadudaMessage request_for(const std::string& address) {
    return protowire::wrap(protowire::make_template_request(address));
}

std::string address_of(const protowire::ZadadudaMessage& m) {
    return m.getblocktemplaterequest().pay_address();
}

// Spins (yielding) until `n` senders wait in line; the waiting decides nothing about the outcome.
void wait_until_waiting(const OutboundQueue& queue, std::size_t n) {
    while (queue.waiting() < n) std::this_thread::yield();
}

TEST(OutboundQueue, FourthSendWaitsUntilOneIsTaken) {
    // The default capacity is 3: a, b and c go in at once, and d has to wait.
    auto queue = std::make_shared<OutboundQueue>();
    OutboundSender sender(queue);
    for (const char* a : {"a", "b", "c"}) ASSERT_TRUE(sender.send(request_for(a)));

    std::atomic<bool> sent{false};
    std::thread fourth([&] {
        EXPECT_TRUE(sender.send(request_for("d")));
        sent = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(sent.load());
    EXPECT_EQ(queue->size(), 3u);

    // Taking a frees one slot, which lets d in behind b and c.
    auto first = queue->pop();
    fourth.join();
    EXPECT_TRUE(sent.load());
    ASSERT_TRUE(first);
    EXPECT_EQ(address_of(*first), "a");
    for (const char* a : {"b", "c", "d"}) {
        auto next = queue->pop();
        ASSERT_TRUE(next);
        EXPECT_EQ(address_of(*next), a);
    }
}

TEST(OutboundQueue, CloseFailsWaitingAndLaterSendsAndEndsThePopper) {
    auto queue = std::make_shared<OutboundQueue>(1);
    OutboundSender sender(queue);
    ASSERT_TRUE(sender.send(request_for("a")));

    Status blocked;
    std::thread waiting([&] { blocked = sender.send(request_for("b")); });
    wait_until_waiting(*queue, 1);
    queue->close();
    waiting.join();
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().text, "channel closed");

    Status later = sender.send(request_for("c"));
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error().text, "channel closed");
    EXPECT_FALSE(queue->pop().has_value());
    EXPECT_TRUE(sender.closed());
}

TEST(OutboundQueue, ClosingWakesAnIdlePopper) {
    auto queue = std::make_shared<OutboundQueue>();
    std::thread popper([&] { EXPECT_FALSE(queue->pop().has_value()); });
    std::this_thread::sleep_for(20ms);
    queue->close();
    popper.join();
}

TEST(OutboundQueue, CancelledSendGivesUpWithoutQueueing) {
    auto queue = std::make_shared<OutboundQueue>(1);
    OutboundSender sender(queue);
    ASSERT_TRUE(sender.send(request_for("a")));

    std::atomic<bool> cancel{false};
    Status result;
    std::thread waiting([&] { result = sender.send(request_for("b"), &cancel); });
    wait_until_waiting(*queue, 1);
    cancel = true;
    sender.interrupt();
    waiting.join();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(queue->size(), 1u);
    EXPECT_FALSE(queue->closed());
}

// A sender that starts to wait behind N waiting senders gets its place after at most N + 1 pops,
// however fast the others send again: each of them is back in line behind it.
TEST(OutboundQueue, WaitingSendersAreServedInTheOrderTheyCame) {
    for (const std::size_t hogs : {1u, 4u, 12u}) {
        SCOPED_TRACE("senders ahead: " + std::to_string(hogs));
        auto queue = std::make_shared<OutboundQueue>();
        OutboundSender sender(queue);
        for (const char* a : {"x", "y", "z"}) ASSERT_TRUE(sender.send(request_for(a)));

        // Every hog sends without pause until the queue closes.
        std::vector<std::thread> others;
        for (std::size_t h = 0; h < hogs; ++h) {
            others.emplace_back([sender, h] {
                while (sender.send(request_for("hog" + std::to_string(h)))) {
                }
            });
            wait_until_waiting(*queue, h + 1);
        }
        std::thread late([sender] { EXPECT_TRUE(sender.send(request_for("late"))); });
        wait_until_waiting(*queue, hogs + 1);

        // The late envelope is admitted by pop number hogs + 1 at the latest, and then leaves after
        // the capacity's worth of envelopes that were in the queue before it.
        std::size_t position = 0;
        for (std::size_t n = 1; n <= hogs + 1 + kOutboundCapacity; ++n) {
            auto m = queue->pop();
            ASSERT_TRUE(m);
            if (address_of(*m) == "late") {
                position = n;
                break;
            }
        }
        EXPECT_NE(position, 0u) << "the late sender was overtaken";
        EXPECT_LE(position, hogs + 1 + kOutboundCapacity);
        late.join();
        queue->close();
        for (auto& t : others) t.join();
    }
}

// Leaving the line, by cancellation or because the queue closes, keeps the order of the rest.
TEST(OutboundQueue, ACancelledWaiterLeavesTheLineAndTheRestKeepTheirOrder) {
    auto queue = std::make_shared<OutboundQueue>(1);
    OutboundSender sender(queue);
    ASSERT_TRUE(sender.send(request_for("a")));

    std::atomic<bool> cancel{false};
    Status cancelled;
    std::thread first([&] { EXPECT_TRUE(sender.send(request_for("b"))); });
    wait_until_waiting(*queue, 1);
    std::thread second([&] { cancelled = sender.send(request_for("c"), &cancel); });
    wait_until_waiting(*queue, 2);
    std::thread third([&] { EXPECT_TRUE(sender.send(request_for("d"))); });
    wait_until_waiting(*queue, 3);

    cancel = true;
    sender.interrupt();
    second.join();
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().text, "send cancelled");
    EXPECT_EQ(queue->waiting(), 2u);

    for (const char* a : {"a", "b", "d"}) {
        auto next = queue->pop();
        ASSERT_TRUE(next);
        EXPECT_EQ(address_of(*next), a);
    }
    first.join();
    third.join();
    EXPECT_EQ(queue->size(), 0u);
}

// A free place while others wait belongs to them: try_push does not jump the line.
TEST(OutboundQueue, TryPushDoesNotJumpTheLine) {
    auto queue = std::make_shared<OutboundQueue>(1);
    OutboundSender sender(queue);
    ASSERT_TRUE(queue->try_push(request_for("a")));
    Status full = queue->try_push(request_for("b"));
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error().text, "queue full");

    std::thread waiting([&] { EXPECT_TRUE(sender.send(request_for("c"))); });
    wait_until_waiting(*queue, 1);
    ASSERT_TRUE(queue->pop());  // hands the place to the waiter at once
    waiting.join();
    EXPECT_FALSE(queue->try_push(request_for("d")).ok());
    auto next = queue->pop();
    ASSERT_TRUE(next);
    EXPECT_EQ(address_of(*next), "c");
    queue->close();
    Status closed = queue->try_push(request_for("e"));
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().text, "channel closed");
}

TEST(OutboundQueue, ConcurrentSendersKeepTheirOwnOrder) {
    constexpr int kSenders = 4;
    constexpr int kEach = 500;
    auto queue = std::make_shared<OutboundQueue>();
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            OutboundSender sender(queue);
            // 4 * 500 = 2,000 messages pass through three slots, so senders keep blocking and
            // waking each other.
            for (int i = 0; i < kEach; ++i)
                ASSERT_TRUE(sender.send(request_for(std::to_string(s) + ":" + std::to_string(i))));
        });
    }
    std::vector<int> next(kSenders, 0);
    for (int n = 0; n < kSenders * kEach; ++n) {
        auto m = queue->pop();
        ASSERT_TRUE(m);
        const std::string a = address_of(*m);
        const int s = std::stoi(a.substr(0, a.find(':')));
        // Messages of different senders may interleave freely, but each sender's numbers must rise
        // by one. After 2:0 to 2:5, the next message from sender 2 has to be 2:6.
        EXPECT_EQ(std::stoi(a.substr(a.find(':') + 1)), next[s]++);
    }
    // Joined after the popping, since senders facing a full queue could not finish before it.
    for (auto& t : senders) t.join();
    EXPECT_EQ(queue->size(), 0u);
}

}  // namespace
}  // namespace corvane::client
