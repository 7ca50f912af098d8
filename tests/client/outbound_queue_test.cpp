/*
 * Exercises the bounded queue that carries messages from sender threads to one popper: waiting
 * when full or empty, closing, cancelling and ordering. Messages are told apart by their pay
 * address. Where a thread is expected to block, a short sleep gives it time to do so before the
 * test acts.
 */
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
    std::this_thread::sleep_for(20ms);
    queue->close();
    waiting.join();
    // The status is read only after the join, as the other thread writes it without a lock.
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().text, "channel closed");

    Status later = sender.send(request_for("c"));
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error().text, "channel closed");
    // The message a was still queued when the queue was closed, yet pop does not hand it out any
    // more.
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
    std::this_thread::sleep_for(20ms);
    cancel = true;
    // Comes after cancel is set, so that a sender woken by it finds the flag already true.
    sender.interrupt();
    waiting.join();
    EXPECT_FALSE(result.ok());
    // Only a is left, and the queue stays open: cancelling affects the one send and not other
    // senders.
    EXPECT_EQ(queue->size(), 1u);
    EXPECT_FALSE(queue->closed());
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
