#pragma once
// The current job of one coordinator, shared with its workers. A busy worker's checkpoint is one
// lock-free load of the generation counter; the mutex is taken by the publisher, by idle workers,
// and by a busy worker only when the generation has changed (once per template).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "pow/mining_job.hpp"

namespace corvane::miner {

using JobPtr = std::shared_ptr<const pow::MiningJob>;

class JobSlot {
  public:
    JobSlot() = default;
    JobSlot(const JobSlot&) = delete;
    JobSlot& operator=(const JobSlot&) = delete;

    // Replaces the current job (or empties the slot) and wakes every idle worker. Returns the
    // previous job so that the caller releases it outside the lock.
    JobPtr publish(JobPtr job);

    // The current job, or null.
    JobPtr current() const;

    // Incremented after every publish. A checkpoint compares it with the value it saw last, which
    // costs one plain atomic load of a line that only changes once per template.
    std::uint64_t generation() const noexcept {
        return generation_.load(std::memory_order_acquire);
    }

    // Idle wait: blocks while the current job is `cached` and the slot is open. Returns the new
    // current job (possibly null), or nothing once the slot is closed.
    std::optional<JobPtr> wait_for_change(const JobPtr& cached);

    // Sleeps for `duration` unless the slot is closed first; false when it was closed.
    bool sleep_unless_closed(std::chrono::nanoseconds duration);

    // Ends the slot's life: every idle worker and every sleeper wakes and sees it closed.
    void close();
    bool closed() const noexcept { return closed_.load(std::memory_order_acquire); }
    const std::atomic<bool>& closed_flag() const noexcept { return closed_; }

  private:
    // std::atomic<std::shared_ptr> is lock-based in libstdc++ 12, and its load() releases that
    // lock with relaxed ordering (a data race); a plain mutex is sound and just as cheap here.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    JobPtr current_;  // guarded by mutex_
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> closed_{false};
};

}  // namespace corvane::miner
