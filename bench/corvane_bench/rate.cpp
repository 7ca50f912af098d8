#include "rate.hpp"

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

namespace corvane::bench {
namespace {

struct alignas(64) ThreadCount {  // one cache line each: no false sharing of the tallies
    std::uint64_t hashes = 0;
    std::uint64_t found = 0;
};

}  // namespace

RateResult measure_rate(const EvaluatorKind& kind, const pow::MiningJob& job, unsigned threads,
                        double seconds) {
    using Clock = std::chrono::steady_clock;
    std::vector<ThreadCount> counts(threads);
    std::latch ready(threads + 1);
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};

    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            // Everything a nonce touches is private to this thread, as in a mining worker.
            const JobCopy copy(job);
            const auto evaluator = kind.make();
            std::uint64_t nonce = std::uint64_t{t} << 40;
            ThreadCount local;
            ready.count_down();
            go.wait(false, std::memory_order_acquire);
            while (!stop.load(std::memory_order_relaxed)) {
                const pow::PowValue v = evaluator->evaluate(copy, nonce++);
                ++local.hashes;
                local.found += v.found;
            }
            counts[t] = local;
        });
    }

    ready.arrive_and_wait();
    const auto start = Clock::now();
    go.store(true, std::memory_order_release);
    go.notify_all();
    std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds));
    stop.store(true, std::memory_order_relaxed);
    for (auto& th : pool) th.join();
    const auto end = Clock::now();

    RateResult r;
    r.threads = threads;
    r.seconds = std::chrono::duration<double>(end - start).count();
    for (const auto& c : counts) {
        r.hashes += c.hashes;
        r.found += c.found;
    }
    return r;
}

}  // namespace corvane::bench
