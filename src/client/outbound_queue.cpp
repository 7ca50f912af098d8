#include "client/outbound_queue.hpp"

#include <algorithm>

namespace corvane::client {

// A capacity of 0 becomes 1, since without any room push could never succeed.
OutboundQueue::OutboundQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

Status OutboundQueue::push(protowire::ZadadudaMessage message, const std::atomic<bool>* cancel) {
    std::unique_lock lock(mutex_);
    if (closed_) return Error{kChannelClosed};
    if (append_at_once(lock, message)) return {};

    Waiter self;
    self.message = &message;
    waiters_.push_back(&self);
    self.wake.wait(
        lock, [&] { return self.admitted || closed_ || (cancel != nullptr && cancel->load()); });
    // Admitted means the envelope is already in the queue, even if it was closed or the send
    // cancelled since.
    if (self.admitted) return {};
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
    if (closed_) return Error{kChannelClosed};
    return Error{"send cancelled"};
}

Status OutboundQueue::try_push(protowire::ZadadudaMessage message) {
    std::unique_lock lock(mutex_);
    if (closed_) return Error{kChannelClosed};
    if (append_at_once(lock, message)) return {};
    return Error{"queue full"};
}

bool OutboundQueue::append_at_once(std::unique_lock<std::mutex>& lock,
                                   protowire::ZadadudaMessage& message) {
    if (!waiters_.empty() || items_.size() >= capacity_) return false;
    items_.push_back(std::move(message));
    lock.unlock();
    not_empty_.notify_one();
    return true;
}

std::optional<protowire::ZadadudaMessage> OutboundQueue::pop() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (closed_) return std::nullopt;
    protowire::ZadadudaMessage message = std::move(items_.front());
    items_.pop_front();
    if (!waiters_.empty()) {
        // Hand the place over: the waiter's envelope goes in now, so nobody who comes later can
        // take it. Notified under the lock, since the waiter's stack frame ends once it returns.
        Waiter* first = waiters_.front();
        waiters_.pop_front();
        items_.push_back(std::move(*first->message));
        first->admitted = true;
        first->wake.notify_one();
    }
    return message;
}

void OutboundQueue::close() {
    std::deque<protowire::ZadadudaMessage> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(items_);
        for (Waiter* waiter : waiters_) waiter->wake.notify_one();
    }
    not_empty_.notify_all();
}

bool OutboundQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void OutboundQueue::interrupt() {
    // Under the lock: orders this wake-up after any waiter's check of its flag, and keeps every
    // waiter in line alive while it is notified.
    std::lock_guard lock(mutex_);
    for (Waiter* waiter : waiters_) waiter->wake.notify_one();
}

std::size_t OutboundQueue::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

std::size_t OutboundQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

}  // namespace corvane::client
