#pragma once
// Mean time per call of every stage of the proof of work, for both paths.

#include <iosfwd>

#include "evaluator.hpp"
#include "pow/mining_job.hpp"

namespace corvane::bench {

struct StageOptions {
    unsigned inputs = 200;
    FastPathOptions fast;
    // Other threads that mine the fast path meanwhile, each on a core of its own when pinning,
    // to show the stages under the memory traffic of a full machine.
    unsigned load_threads = 0;
    bool pin = true;
};

// Runs the stages of both paths over the job's nonces 0 .. inputs-1, checks that every staged
// result is the one evaluate_nonce gives, and prints one table per path. Returns the exit status.
int run_stages(const pow::MiningJob& job, const StageOptions& options, std::ostream& out);

}  // namespace corvane::bench
