#pragma once
// The fast path on one thread and on many, back to back: how close the many come to that many
// times the one.

#include <cstdio>

#include "rate.hpp"

namespace corvane::bench {

// Runs `rounds` rounds, each one thread and then options.threads threads for options.seconds
// apiece, prints every measurement and, as the last line, both per-thread rates over all rounds,
// their ratio (the many threads' total rate over threads times the one thread's) and the median
// of the rounds' ratios; the line before gives the same over the rounds in which every core was
// free, and the one before that the ratio over that of the addition stream on the same threads
// (see core_probe.hpp). Returns the exit status.
int run_scaling(const pow::MiningJob& job, const FastPathOptions& fast, const RateOptions& options,
                unsigned rounds, std::FILE* out);

}  // namespace corvane::bench
