#pragma once
// The worker loop, generic over the per-nonce evaluation.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <thread>
#include <utility>

#include "miner/worker.hpp"
#include "pow/checkpoint.hpp"

namespace corvane::miner {

// Runs until the program's stop flag is seen at a checkpoint, the slot is closed (its coordinator
// is gone) or a submission fails.
// An evaluator of whole batches: `batch_size()` nonces at most per call, a power of two that
// divides the checkpoint interval, so that a batch never straddles a checkpoint.
template <class E>
concept BatchEvaluation = requires(E& e, const JobCopy& job, std::uint64_t first, std::size_t n,
                                   pow::PowValue* out) {
    { e.batch_size() } -> std::convertible_to<std::size_t>;
    e(job, first, n, out);
};

// Adapts an evaluator of one nonce to the batch form.
template <class Single>
struct OneAtATime {
    Single single;
    static constexpr std::size_t batch_size() { return 1; }
    void operator()(const JobCopy& job, std::uint64_t first, std::size_t n, pow::PowValue* out) {
        for (std::size_t k = 0; k < n; ++k) out[k] = single(job, first + k);
    }
};

inline constexpr std::size_t kMaxBatch = 16;

// Runs until the program's stop flag is seen at a checkpoint, the slot is closed (its coordinator
// is gone) or a submission fails. With a throttle the worker evaluates one nonce at a time and
// pauses after each.
template <class Evaluator>
void run_worker(MinerWorker worker, Evaluator evaluator) {
    if constexpr (!BatchEvaluation<Evaluator>) {
        run_worker(std::move(worker), OneAtATime<Evaluator>{std::move(evaluator)});
    } else {
        static_assert(pow::kCheckpointInterval % kMaxBatch == 0);
        const std::size_t batch =
            worker.throttle ? 1 : std::clamp<std::size_t>(evaluator.batch_size(), 1, kMaxBatch);
        std::array<pow::PowValue, kMaxBatch> results{};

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

            // Up to the next checkpoint at most; from then on batches stay aligned to it.
            const std::uint64_t to_checkpoint =
                pow::kCheckpointInterval - (nonce & (pow::kCheckpointInterval - 1));
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(batch, to_checkpoint));
            evaluator(*job, nonce, count, results.data());
            for (std::size_t k = 0; k < count; ++k) {
                if (results[k].found &&
                    !submit_found_block(*job, nonce + k, *worker.sink, &slot.closed_flag()))
                    return;
            }

            nonce += count;
            if ((nonce & (pow::kCheckpointInterval - 1)) == 0) {
                worker.hash_count->fetch_add(pow::kCheckpointInterval);
                if (worker.hashes)
                    worker.hashes->fetch_add(pow::kCheckpointInterval, std::memory_order_relaxed);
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
}

}  // namespace corvane::miner
