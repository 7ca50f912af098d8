#pragma once
// Hash rate: successive nonces of one job on N threads for a fixed wall-clock time.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "evaluator.hpp"
#include "pow/mining_job.hpp"

namespace corvane::bench {

struct RateResult {
    unsigned threads = 0;
    std::uint64_t hashes = 0;
    double seconds = 0;  // from the common start to the last thread's last finished batch
    std::uint64_t found = 0;
    std::size_t batch = 0;              // nonces per evaluation call
    std::size_t memory_per_thread = 0;  // heap memory of one thread's evaluator, where known
    unsigned pinned = 0;                // threads bound to a core of their own
    double slowest_batch_s = 0;         // the longest evaluation call of any thread
    std::uint64_t slowest_first = 0;    // and its first nonce
    // A digest of the proof-of-work values of nonces 0 .. kCheckNonces-1 (the first ones of
    // thread 0), the same for every build, path and kernel that computes them right; 0 when
    // thread 0 did not get that far.
    std::uint32_t check = 0;
    // With RateOptions::diagnose only (0 otherwise):
    // the lowest core_issue_rate() that any thread saw just before or just after mining: whether
    // every thread had its core to itself (see core_probe.hpp);
    double core_issue = 0;
    // the threads' mean addition_rate() (billions per second), all of them running it together
    // for kAdditionSeconds right after mining: what the machine gave each of that many busy
    // threads (see core_probe.hpp).
    double additions = 0;
    // the threads' mean vector_rate() (gigabytes per second), all of them running it together for
    // kAdditionSeconds after the additions.
    double vectors = 0;

    double rate() const { return seconds > 0 ? static_cast<double>(hashes) / seconds : 0; }
    double per_thread() const { return threads > 0 ? rate() / threads : 0; }
};

// How long a measurement's threads run the addition stream, and then the vector stream, together
// after mining.
inline constexpr double kAdditionSeconds = 0.2;
// The nonces that RateResult::check covers.
inline constexpr std::uint64_t kCheckNonces = 128;

struct RateOptions {
    unsigned threads = 1;
    double seconds = 10;
    // Bind thread t to physical core t, when there are at least as many cores as threads.
    bool pin = true;
    // Also run the diagnostics of a noisy host: the core probe, the addition and vector streams.
    bool diagnose = false;
};

// Each thread makes its own evaluator and job copy, then mines nonces t * 2^40, t * 2^40 + 1, ...
// in batches that, like a mining worker's, never straddle a checkpoint.
RateResult measure_rate(Path path, const FastPathOptions& fast, const pow::MiningJob& job,
                        const RateOptions& options);

// The median of rounds' figures (0 for none). On a machine whose speed changes from minute to
// minute, two measurements of one round see more nearly the same machine than rounds apart, so
// the median of the rounds' ratios moves less than the ratio of the totals.
double median_of(std::vector<double> values);

}  // namespace corvane::bench
