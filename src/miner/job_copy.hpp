#pragma once

#include "pow/mining_job.hpp"

namespace corvane::miner {

// What a worker mines: its own copy of the job, so that the hot loop reads nothing shared.
struct JobCopy {
    protowire::RpcBlock block;
    pow::PowMatrix matrix;
    pow::U256 target;
    pow::hasher::NonceHasher pow_state;

    explicit JobCopy(const pow::MiningJob& job)
        : block(job.block), matrix(job.matrix), target(job.target), pow_state(job.pow_state) {}
};

}  // namespace corvane::miner
