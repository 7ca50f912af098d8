#include "miner/job_slot.hpp"

namespace corvane::miner {

JobPtr JobSlot::publish(JobPtr job) {
    JobPtr previous = current_.exchange(std::move(job));
    generation_.fetch_add(1, std::memory_order_acq_rel);
    {
        // Notifying under the lock, after the swap, pairs with the check-under-lock of an idle
        // worker: either it sees the new pointer or it is already waiting and gets the notify.
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    return previous;
}

std::optional<JobPtr> JobSlot::wait_for_change(const JobPtr& cached) {
    std::unique_lock lock(mutex_);
    JobPtr now;
    changed_.wait(lock, [&] {
        if (closed_.load(std::memory_order_acquire)) return true;
        now = current_.load();
        return now != cached;
    });
    if (closed_.load(std::memory_order_acquire)) return std::nullopt;
    return now;
}

bool JobSlot::sleep_unless_closed(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, duration,
                              [&] { return closed_.load(std::memory_order_acquire); });
}

void JobSlot::close() {
    closed_.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

}  // namespace corvane::miner
