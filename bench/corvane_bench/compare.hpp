#pragma once
// The reference path and the fast path, back to back on the same job and thread count.

#include <cstdio>

#include "rate.hpp"

namespace corvane::bench {

// Runs `rounds` rounds, each the reference path and then the fast path for options.seconds
// apiece, prints every measurement and, as the last line, both per-thread rates over all rounds,
// their ratio and the median of the rounds' ratios; the line before gives the same over the
// rounds in which every core was free. Returns the exit status.
int run_compare(const pow::MiningJob& job, const FastPathOptions& fast, const RateOptions& options,
                unsigned rounds, std::FILE* out);

}  // namespace corvane::bench
