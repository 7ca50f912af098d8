#pragma once
// The worker loop, generic over the per-nonce evaluation.

#include <thread>
#include <utility>

#include "miner/worker.hpp"

namespace corvane::miner {

// Runs until the program's stop flag is seen at a checkpoint, the slot is closed (its coordinator
// is gone) or a submission fails.
template <class Evaluator>
void run_worker(MinerWorker worker, Evaluator evaluate) {
    JobSlot& slot = *worker.slot;
    std::optional<JobCopy> job;
    std::uint64_t seen_generation = slot.generation();
    std::uint64_t nonce = worker.nonce;

    for (;;) {
        if (!job) {
            // Idle: sleep until the slot holds something other than what was taken last.
            seen_generation = slot.generation();
            std::optional<JobPtr> next = slot.wait_for_change(worker.cached);
            if (!next) return;
            worker.cached = std::move(*next);
            if (!worker.cached) continue;
            job.emplace(*worker.cached);
        }

        const pow::PowValue result = evaluate(*job, nonce);
        if (result.found) {
            if (!submit_found_block(*job, nonce, worker.sender, &slot.closed_flag())) return;
        }

        ++nonce;
        if ((nonce & (kCheckpointInterval - 1)) == 0) {
            worker.hash_count->fetch_add(kCheckpointInterval);
            if (worker.stop_flag->load() || slot.closed()) return;
            const std::uint64_t generation = slot.generation();
            if (generation != seen_generation) {
                seen_generation = generation;
                JobPtr current = slot.current();
                if (current != worker.cached) {
                    worker.cached = std::move(current);
                    if (worker.cached) {
                        job.emplace(*worker.cached);
                    } else {
                        job.reset();
                    }
                }
            }
        }

        if (worker.throttle) {
            if (worker.throttle->count() <= 0) {
                std::this_thread::yield();
            } else if (!slot.sleep_unless_closed(*worker.throttle)) {
                return;
            }
        }
    }
}

}  // namespace corvane::miner
