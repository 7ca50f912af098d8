#pragma once
// Every period, empties the shared hash counter and logs the hash rate since the previous report,
// or, while the workers have no job, that the node is still not synced.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "log/log.hpp"

namespace corvane::miner {

using HashCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

// "850.00 hash/s", "1.25 Mhash/s": the value with two decimals and its unit.
std::string format_hashrate(double rate);

struct ReportLine {
    log::Level level;
    std::string message;
};

// Whether the workers have a job to mine right now.
using WorkProbe = std::function<bool()>;

// What the report of tick `index` logs for `count` nonces over `elapsed_seconds`: the rate when
// something was counted; otherwise the not-synced warning on even indexes when the workers have no
// job, and nothing when they have one (slow work, as with a long throttle, may count nothing in a
// period).
std::optional<ReportLine> report_line(std::uint64_t count, double elapsed_seconds,
                                      std::uint64_t index, bool has_job);

// The deadline after a tick that was due at `due` and woke at `now`: one period later, or one
// period after `now` when the tick came late, so that no burst of catch-up ticks follows.
std::chrono::steady_clock::time_point next_tick(std::chrono::steady_clock::time_point due,
                                                std::chrono::steady_clock::time_point now,
                                                std::chrono::nanoseconds period);

class HashrateReporter {
  public:
    // Starts the reporting thread; its first tick is due at once, its first report one period
    // later. `has_job` is asked at every report that counted nothing.
    HashrateReporter(HashCounter count, std::chrono::nanoseconds period, WorkProbe has_job);
    // Stops and joins the thread; no report is written afterwards.
    ~HashrateReporter();

    HashrateReporter(const HashrateReporter&) = delete;
    HashrateReporter& operator=(const HashrateReporter&) = delete;

  private:
    void run();

    HashCounter count_;
    std::chrono::nanoseconds period_;
    WorkProbe has_job_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace corvane::miner
