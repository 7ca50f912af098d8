#pragma once
// Mean time per call of every stage of the proof of work, each run on its own.

#include <iosfwd>

#include "pow/mining_job.hpp"

namespace corvane::bench {

// Runs the stages over `inputs` successive nonces of the job, checks that the staged result is
// the one evaluate_nonce gives, and prints one line per stage. Returns the exit status.
int run_stages(const pow::MiningJob& job, unsigned inputs, std::ostream& out);

}  // namespace corvane::bench
