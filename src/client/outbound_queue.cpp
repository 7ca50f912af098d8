/*
 * One mutex guards the deque and the closed flag, and two condition variables keep the waiters
 * apart: senders sleep on not_full_, the reader on not_empty_. A push wakes one reader and a pop
 * wakes one sender, while closing wakes both sides. Closing is final: later pushes fail and later
 * pops return nothing.
 */
#include "client/outbound_queue.hpp"

namespace corvane::client {

// A capacity of 0 becomes 1, since without any room push could never succeed.
OutboundQueue::OutboundQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

Status OutboundQueue::push(protowire::ZadadudaMessage message, const std::atomic<bool>* cancel) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] {
        return closed_ || items_.size() < capacity_ || (cancel != nullptr && cancel->load());
    });
    if (closed_) return Error{kChannelClosed};
    // Still full after the wait and not closed, so the cancel flag ended it. When there is room,
    // the message is queued even if the flag is set.
    if (items_.size() >= capacity_) return Error{"send cancelled"};
    items_.push_back(std::move(message));
    lock.unlock();
    not_empty_.notify_one();
    return {};
}

Status OutboundQueue::try_push(protowire::ZadadudaMessage message) {
    std::unique_lock lock(mutex_);
    if (closed_) return Error{kChannelClosed};
    if (items_.size() >= capacity_) return Error{"queue full"};
    items_.push_back(std::move(message));
    lock.unlock();
    not_empty_.notify_one();
    return {};
}

std::optional<protowire::ZadadudaMessage> OutboundQueue::pop() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (closed_) return std::nullopt;
    protowire::ZadadudaMessage message = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return message;
}

void OutboundQueue::close() {
    // Declared outside the lock's scope so that the dropped envelopes are destroyed after the
    // mutex is released.
    std::deque<protowire::ZadadudaMessage> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(items_);
    }
    not_full_.notify_all();
    not_empty_.notify_all();
}

bool OutboundQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void OutboundQueue::interrupt() {
    // Taking the lock orders this wake-up after any waiter's check of its flag.
    std::lock_guard lock(mutex_);
    not_full_.notify_all();
}

std::size_t OutboundQueue::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace corvane::client
