#pragma once
// Hash rate: successive nonces of one job on N threads for a fixed wall-clock time.

#include <cstdint>

#include "evaluator.hpp"
#include "pow/mining_job.hpp"

namespace corvane::bench {

struct RateResult {
    unsigned threads = 0;
    std::uint64_t hashes = 0;
    double seconds = 0;  // from the common start to the last thread's last finished nonce
    std::uint64_t found = 0;

    double rate() const { return seconds > 0 ? static_cast<double>(hashes) / seconds : 0; }
};

RateResult measure_rate(const EvaluatorKind& kind, const pow::MiningJob& job, unsigned threads,
                        double seconds);

}  // namespace corvane::bench
