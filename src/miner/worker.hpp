#pragma once
// One mining thread: follows the coordinator's job slot, searches nonces, counts its work and
// submits every solution.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/result.hpp"
#include "common/stop_flag.hpp"
#include "miner/job_copy.hpp"
#include "miner/job_slot.hpp"
#include "miner/solution_sink.hpp"
#include "pow/batch_evaluator.hpp"
#include "pow/evaluate.hpp"

namespace corvane::miner {

using HashCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

struct MinerWorker {
    std::shared_ptr<JobSlot> slot;
    JobPtr cached;        // the slot value this worker last took
    std::uint64_t nonce;  // next nonce to evaluate
    std::shared_ptr<SolutionSink> sink;
    HashCounter hash_count;
    StopFlag stop_flag;
    std::optional<std::chrono::nanoseconds> throttle;
    std::optional<unsigned> core;  // physical core to bind the thread to, if any
    // This worker's own total for the metrics, added to at each checkpoint; none in tests.
    std::atomic<std::uint64_t>* hashes = nullptr;
};

// The proof of work of a worker: batches of consecutive nonces through a per-thread evaluator
// that owns every buffer a nonce needs. The worker loop calls nothing else per nonce.
class PowEvaluator {
  public:
    std::size_t batch_size() const { return evaluator_.batch_size(); }
    void operator()(const JobCopy& job, std::uint64_t first_nonce, std::size_t count,
                    pow::PowValue* out) {
        evaluator_.evaluate(job.pow_state, job.matrix, job.target, first_nonce, count, out);
    }

  private:
    pow::BatchEvaluator evaluator_;
};

// Hands the job's block and the solving nonce to the sink, waiting while it has no room (given up
// when `cancel` is set and the sink interrupted), and logs the block hash on success.
Status submit_found_block(const JobCopy& job, std::uint64_t nonce, SolutionSink& sink,
                          const std::atomic<bool>* cancel = nullptr);

// The worker body with the proof-of-work evaluator, bound to its core when one is given;
// returns when the worker ends.
void run_pow_worker(MinerWorker worker);

}  // namespace corvane::miner
