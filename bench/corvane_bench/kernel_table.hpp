#pragma once
// One thread's rate with every combination of kernels: what the automatic choice is judged by.

#include <cstdio>

#include "corvanex/kernels.hpp"
#include "rate.hpp"

namespace corvane::bench {

// Measures every combination of the kernels that pass their self-test (the requested ones
// fixed; each SHA-256 kernel at its own batch width unless the request sets one) on one thread
// for options.seconds, in `rounds` rounds that alternate the order, and prints one line per
// combination with its median rate, its ratio to the best, and a mark at the automatic choice
// (measured before the rounds, as at start-up). Returns the exit status.
int run_kernel_table(const pow::MiningJob& job, const corvanex::KernelRequest& request,
                     const RateOptions& options, unsigned rounds, std::FILE* out);

}  // namespace corvane::bench
