#include "miner/coordinator.hpp"

#include <random>
#include <string>
#include <system_error>

#include "log/log.hpp"
#include "metrics/miner_stats.hpp"
#include "miner/fatal.hpp"
#include "miner/thread_count.hpp"

namespace corvane::miner {

// The cap of 1e12 ms becomes 1e18 ns, which still fits the signed 64-bit range of about 9.2e18 and
// leaves room to add a clock reading. No value means no throttle, while zero stays a zero
// duration.
std::optional<std::chrono::nanoseconds> throttle_duration(std::optional<std::uint64_t> ms) {
    if (!ms) return std::nullopt;
    constexpr std::uint64_t kMaxMs = 1'000'000'000'000ULL;  // about 31 years
    const std::uint64_t capped = *ms < kMaxMs ? *ms : kMaxMs;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::milliseconds(static_cast<std::int64_t>(capped)));
}

MinerCoordinator::MinerCoordinator(std::shared_ptr<SolutionSink> sink,
                                   std::optional<std::uint16_t> num_threads,
                                   std::optional<std::uint64_t> throttle_ms, StopFlag stop_flag,
                                   std::chrono::nanoseconds report_period)
    : sink_(std::move(sink)),
      slot_(std::make_shared<JobSlot>()),
      hash_count_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    const std::uint16_t count = worker_thread_count(num_threads);
    log::info(log::kMiner, "Launching: " + std::to_string(count) + " cpu miners");

    const std::optional<std::chrono::nanoseconds> throttle = throttle_duration(throttle_ms);
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^
                           static_cast<std::uint64_t>(seed()));
    // One worker per allowed physical core: bind each to a core of its own. More workers than
    // cores are left to the scheduler, which keeps them within the process's affinity mask.
    const std::optional<unsigned> cores = allowed_core_count();
    const bool pin = cores && count <= *cores;
    workers_.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        MinerWorker worker{
            slot_,       nullptr,   random(), sink_,
            hash_count_, stop_flag, throttle, pin ? std::optional<unsigned>(i) : std::nullopt};
        worker.hashes = metrics::stats().worker_hashes(i);
        try {
            workers_.emplace_back(run_pow_worker, std::move(worker));
        } catch (const std::system_error&) {
            fatal("failed to spawn thread");
        }
    }
    // The workers have a job when there is at least one of them and the slot holds one.
    reporter_ = std::make_unique<HashrateReporter>(
        hash_count_, report_period, [this] { return !workers_.empty() && slot_->current(); });
}

MinerCoordinator::~MinerCoordinator() {
    reporter_.reset();
    slot_->close();
    sink_->interrupt();
    for (std::thread& worker : workers_) worker.join();
}

Status MinerCoordinator::handle_template(std::optional<protowire::RpcBlock> block) {
    if (block) {
        is_synced_ = true;
        Result<JobPtr> job = pow::MiningJob::create(std::move(*block));
        if (!job) return job.error();
        // Holding the old job in a local releases this reference after publish has dropped the
        // slot's lock.
        JobPtr previous = slot_->publish(std::move(job).value());
        return {};
    }
    // Only the change from synced to unsynced empties the slot and warns; repeated calls without a
    // block do nothing.
    if (!is_synced_) return {};
    is_synced_ = false;
    log::warn(log::kMiner, "Zadaduda is not synced, skipping current template");
    JobPtr previous = slot_->publish(nullptr);
    return {};
}

}  // namespace corvane::miner
