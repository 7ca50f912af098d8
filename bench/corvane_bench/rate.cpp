/*
 * Measures how fast a pool of threads gets through the nonces of one job in a fixed wall-clock
 * time. Each worker sets up its own state, reports ready and waits; the calling thread then takes
 * the start time, releases them together, sleeps and raises the stop flag. Workers tally in a
 * local record and store it in their own slot at the end, and the caller reads the slots only
 * after joining. With diagnostics on, two more latches keep the workers in step for the streams
 * that follow mining.
 */
#include "rate.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "core_probe.hpp"
#include "miner/cpu_affinity.hpp"
#include "miner/thread_count.hpp"
#include "pow/checkpoint.hpp"

namespace corvane::bench {
namespace {

struct alignas(64) ThreadCount {  // one cache line each: no false sharing of the tallies
    std::uint64_t hashes = 0;
    std::uint64_t found = 0;
    std::size_t batch = 0;
    std::size_t memory = 0;
    bool pinned = false;
    double slowest_batch_s = 0;
    std::uint64_t slowest_first = 0;
    std::chrono::steady_clock::time_point finished;
    double core_issue = 0;  // the lower of the probes before and after
    double additions = 0;
    double vectors = 0;
    std::uint32_t check = 2166136261u;  // FNV-1a over the values of nonces 0 .. kCheckNonces-1
    std::uint64_t checked = 0;
};

// Takes each limb low byte first and then the found flag as one more byte, so the digest does not
// depend on the host's byte order but does depend on the order in which nonces are folded.
void fold(std::uint32_t& h, const pow::PowValue& v) {
    for (std::uint64_t limb : v.value.limbs) {
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<std::uint8_t>(limb >> (8 * i));
            h *= 16777619u;
        }
    }
    h ^= v.found ? 1u : 0u;
    h *= 16777619u;
}

}  // namespace

RateResult measure_rate(Path path, const FastPathOptions& fast, const pow::MiningJob& job,
                        const RateOptions& options) {
    using Clock = std::chrono::steady_clock;
    const unsigned threads = options.threads;
    // Dropped for the whole pool, not thread by thread, when there are more threads than
    // worker_thread_count gives.
    const bool pin = options.pin && threads <= miner::worker_thread_count(std::nullopt);
    std::vector<ThreadCount> counts(threads);
    // One more than the workers: the calling thread arrives too, so the clock starts only once
    // every evaluator is built.
    std::latch ready(threads + 1);
    std::latch mined(threads);
    std::latch added(threads);
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};

    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ThreadCount local;
            // Bound before anything is allocated, so that its memory is local to the core.
            if (pin) local.pinned = miner::pin_current_thread_to_core(t);
            // Everything a nonce touches is private to this thread, as in a mining worker.
            const JobCopy copy(job);
            const auto evaluator = make_evaluator(path, fast);
            const double issue_before = options.diagnose ? core_issue_rate() : 0;
            local.batch = evaluator->batch_size();
            local.memory = evaluator->memory_bytes();
            std::vector<pow::PowValue> values(local.batch);
            // Starts 2^40 apart keep the threads' ranges disjoint: thread 2 begins at
            // 2199023255552. Only thread 0 meets nonces below kCheckNonces.
            std::uint64_t nonce = std::uint64_t{t} << 40;
            ready.count_down();
            // A worker that arrives after the flag was set returns at once, so it cannot miss the
            // start.
            go.wait(false, std::memory_order_acquire);
            while (!stop.load(std::memory_order_relaxed)) {
                // Cuts the batch at the next checkpoint. Were the interval 1024, a batch of 64 at
                // nonce 1000 would shrink to 24.
                const std::size_t n = std::min<std::uint64_t>(
                    local.batch,
                    pow::kCheckpointInterval - (nonce & (pow::kCheckpointInterval - 1)));
                const auto t0 = Clock::now();
                evaluator->evaluate(copy, nonce, n, values.data());
                const double took = std::chrono::duration<double>(Clock::now() - t0).count();
                if (took > local.slowest_batch_s) {
                    local.slowest_batch_s = took;
                    local.slowest_first = nonce;
                }
                nonce += n;
                local.hashes += n;
                for (std::size_t k = 0; k < n; ++k) local.found += values[k].found;
                // The nonce has already moved on, so nonce - n + k is the one behind values[k].
                // Batches of 48 fold 48, 48 and then 32 values, which leaves checked at 128.
                for (std::size_t k = 0; k < n && nonce - n + k < kCheckNonces; ++k, ++local.checked)
                    fold(local.check, values[k]);
            }
            // The batch in hand when the flag rises is finished and counted, so its time has to
            // count as well.
            local.finished = Clock::now();
            if (options.diagnose) {
                local.core_issue = std::min(issue_before, core_issue_rate());
                // All threads at once, after the last one has stopped mining.
                mined.arrive_and_wait();
                local.additions = addition_rate(kAdditionSeconds);
                added.arrive_and_wait();
                local.vectors = vector_rate(kAdditionSeconds);
            }
            counts[t] = local;
        });
    }

    ready.arrive_and_wait();
    const auto start = Clock::now();
    go.store(true, std::memory_order_release);
    go.notify_all();
    std::this_thread::sleep_until(start + std::chrono::duration<double>(options.seconds));
    stop.store(true, std::memory_order_relaxed);
    for (auto& th : pool) th.join();

    RateResult r;
    r.threads = threads;
    auto end = start;
    // Seeded from the first thread, because the default of 0 would win every minimum below.
    r.core_issue = counts.empty() ? 0 : counts[0].core_issue;
    for (const auto& c : counts) {
        end = std::max(end, c.finished);
        r.core_issue = std::min(r.core_issue, c.core_issue);
        r.additions += c.additions / threads;
        r.vectors += c.vectors / threads;
        r.hashes += c.hashes;
        r.found += c.found;
        r.batch = c.batch;
        r.memory_per_thread = std::max(r.memory_per_thread, c.memory);
        r.pinned += c.pinned;
        if (c.slowest_batch_s > r.slowest_batch_s) {
            r.slowest_batch_s = c.slowest_batch_s;
            r.slowest_first = c.slowest_first;
        }
    }
    r.seconds = std::chrono::duration<double>(end - start).count();
    // A digest over fewer nonces would not compare with other runs, so it stays 0.
    if (!counts.empty() && counts[0].checked == kCheckNonces) r.check = counts[0].check;
    return r;
}

double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    // An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace corvane::bench
