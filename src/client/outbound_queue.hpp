#pragma once
// The bounded queue between everything that sends to the node (the message handler and every
// miner worker) and the one writer of the node call. Senders wait while it is full and are let in
// first come, first served: each freed place goes to the sender that has waited longest, so a
// sender that just got in cannot overtake one that was already waiting. Once it is closed, every
// send fails with "channel closed".

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "common/result.hpp"
#include "protowire/protowire.pb.h"

namespace corvane::client {

inline constexpr std::size_t kOutboundCapacity = 3;
inline constexpr const char* kChannelClosed = "channel closed";

class OutboundQueue {
  public:
    explicit OutboundQueue(std::size_t capacity = kOutboundCapacity);

    OutboundQueue(const OutboundQueue&) = delete;
    OutboundQueue& operator=(const OutboundQueue&) = delete;

    // Appends the envelope, waiting in line behind earlier senders while the queue is full. Fails
    // with "channel closed" once the queue is closed. When `cancel` is given and becomes true while
    // the send waits (the setter then calls interrupt()), the send leaves the line with "send
    // cancelled".
    Status push(protowire::ZadadudaMessage message, const std::atomic<bool>* cancel = nullptr);

    // Appends only if there is room right now and nobody waits; fails with "queue full" or
    // "channel closed".
    Status try_push(protowire::ZadadudaMessage message);

    // Takes the oldest envelope, waiting while the queue is empty; nothing once it is closed. The
    // freed place goes straight to the longest-waiting sender, whose envelope is appended here.
    std::optional<protowire::ZadadudaMessage> pop();

    // Closes the queue for good: envelopes still queued are dropped and every waiter wakes.
    void close();
    bool closed() const;

    // Wakes the senders that wait for room so that they look at their cancel flag again.
    void interrupt();

    std::size_t size() const;
    // Senders waiting in line for room.
    std::size_t waiting() const;

  private:
    // A sender in line. It lives on the sender's stack; pop() moves its envelope into the queue
    // and marks it admitted, close() and interrupt() wake it through its own condition variable.
    struct Waiter {
        protowire::ZadadudaMessage* message = nullptr;
        std::condition_variable wake;
        bool admitted = false;
    };

    // Appends `message` when nobody waits and there is room, then wakes the receiver and releases
    // the lock; otherwise leaves both as they are and returns false.
    bool append_at_once(std::unique_lock<std::mutex>& lock, protowire::ZadadudaMessage& message);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable not_empty_;
    std::deque<protowire::ZadadudaMessage> items_;
    std::deque<Waiter*> waiters_;  // longest waiting first
    bool closed_ = false;
};

// The sending side: a cheap, copyable handle that the node client and every worker hold.
class OutboundSender {
  public:
    explicit OutboundSender(std::shared_ptr<OutboundQueue> queue) : queue_(std::move(queue)) {}

    Status send(protowire::ZadadudaMessage message) const {
        return queue_->push(std::move(message));
    }
    Status send(protowire::ZadadudaMessage message, const std::atomic<bool>* cancel) const {
        return queue_->push(std::move(message), cancel);
    }
    void interrupt() const { queue_->interrupt(); }
    bool closed() const { return queue_->closed(); }

  private:
    std::shared_ptr<OutboundQueue> queue_;
};

}  // namespace corvane::client
