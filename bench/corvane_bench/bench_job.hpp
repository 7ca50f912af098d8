#pragma once
// The one fixed template that every benchmark mode mines.

#include <memory>

#include "pow/hasher/nonce_hasher.hpp"
#include "pow/matrix.hpp"
#include "pow/mining_job.hpp"
#include "pow/u256.hpp"

namespace corvane::bench {

// What a mining worker copies out of a job before it mines: nothing shared is read per nonce.
struct JobCopy {
    pow::hasher::NonceHasher pow_state;
    pow::PowMatrix matrix;
    pow::U256 target;

    explicit JobCopy(const pow::MiningJob& job)
        : pow_state(job.pow_state), matrix(job.matrix), target(job.target) {}
};

// A realistic template (several parent levels, a mainnet-like difficulty), always the same.
std::shared_ptr<const pow::MiningJob> make_bench_job();

}  // namespace corvane::bench
