#pragma once
// The mining engine of one connection: worker threads, their job slot, the hash counter and the
// hashrate reporter. Everything it starts ends when it is destroyed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/stop_flag.hpp"
#include "miner/hashrate_reporter.hpp"
#include "miner/job_slot.hpp"
#include "miner/solution_sink.hpp"
#include "miner/template_sink.hpp"
#include "miner/worker.hpp"

namespace corvane::miner {

inline constexpr std::chrono::seconds kReportPeriod{10};

class MinerCoordinator final : public TemplateSink {
  public:
    // Logs "Launching: {} cpu miners", starts the workers (idle until the first job) and the
    // reporter. Every worker hands its solutions to `sink`. `num_threads` absent means one worker
    // per allowed physical core; `throttle_ms` is the pause after every nonce.
    MinerCoordinator(std::shared_ptr<SolutionSink> sink, std::optional<std::uint16_t> num_threads,
                     std::optional<std::uint64_t> throttle_ms, StopFlag stop_flag,
                     std::chrono::nanoseconds report_period = kReportPeriod);

    // Stops the reporter, closes the slot (idle workers wake, busy ones stop at their next
    // checkpoint, a blocked submission gives up) and joins every worker.
    ~MinerCoordinator() override;

    MinerCoordinator(const MinerCoordinator&) = delete;
    MinerCoordinator& operator=(const MinerCoordinator&) = delete;

    // A block: build its job and publish it (on error the current job stays). Nothing: the node
    // is not synced; on the first such call in a row empty the slot so that the workers idle.
    Status handle_template(std::optional<protowire::RpcBlock> block) override;

    std::size_t worker_count() const noexcept { return workers_.size(); }
    const JobSlot& slot() const noexcept { return *slot_; }
    const HashCounter& hash_count() const noexcept { return hash_count_; }

  private:
    std::shared_ptr<SolutionSink> sink_;
    std::shared_ptr<JobSlot> slot_;
    HashCounter hash_count_;
    std::vector<std::thread> workers_;
    std::unique_ptr<HashrateReporter> reporter_;
    bool is_synced_ = true;
};

// The throttle option as a duration; absurdly long values are capped so that no clock overflows.
std::optional<std::chrono::nanoseconds> throttle_duration(std::optional<std::uint64_t> ms);

}  // namespace corvane::miner
