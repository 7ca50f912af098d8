/*
 * Hands the current job from the publisher to the workers. Changes to the job and the closed flag
 * happen under the mutex that waiters hold while testing them, so no wake-up is missed.
 */
#include "miner/job_slot.hpp"

namespace corvane::miner {

JobPtr JobSlot::publish(JobPtr job) {
    std::lock_guard lock(mutex_);
    // After the swap, job holds the previous pointer.
    current_.swap(job);
    generation_.fetch_add(1, std::memory_order_release);
    changed_.notify_all();
    return job;  // the previous one, released by the caller outside the lock
}

JobPtr JobSlot::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::optional<JobPtr> JobSlot::wait_for_change(const JobPtr& cached) {
    std::unique_lock lock(mutex_);
    // Jobs are compared by pointer, so a worker that cached null sleeps on while the slot stays
    // empty.
    changed_.wait(lock,
                  [&] { return closed_.load(std::memory_order_acquire) || current_ != cached; });
    if (closed_.load(std::memory_order_acquire)) return std::nullopt;
    return current_;
}

bool JobSlot::sleep_unless_closed(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    // A publish also wakes this wait, but the predicate sends it back to sleep for the remaining
    // time.
    return !changed_.wait_for(lock, duration,
                              [&] { return closed_.load(std::memory_order_acquire); });
}

void JobSlot::close() {
    std::lock_guard lock(mutex_);
    closed_.store(true, std::memory_order_release);
    changed_.notify_all();
}

}  // namespace corvane::miner
