#include "miner/hashrate_reporter.hpp"

#include <array>
#include <cstdio>
#include <utility>

namespace corvane::miner {

namespace {

// A tick that wakes later than this after its deadline counts as late.
constexpr std::chrono::milliseconds kLateTolerance{5};

}  // namespace

// The first unit whose limit exceeds the rate is used: 1,250,000 passes the 1e3 and 1e6 limits,
// stops at 1e9 and is divided by 1e6, giving "1.25 Mhash/s". A rate of exactly 1000 is already
// "1.00 Khash/s".
std::string format_hashrate(double rate) {
    struct Unit {
        double limit;
        double divisor;
        const char* name;
    };
    static constexpr std::array<Unit, 5> kUnits{{
        {1e3, 1.0, "hash/s"},
        {1e6, 1e3, "Khash/s"},
        {1e9, 1e6, "Mhash/s"},
        {1e12, 1e9, "Ghash/s"},
        {1e15, 1e12, "Thash/s"},
    }};
    double value = rate;
    const char* unit = "hash/s";  // 1e15 and above: unscaled
    for (const Unit& u : kUnits) {
        if (rate < u.limit) {
            value = rate / u.divisor;
            unit = u.name;
            break;
        }
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f %s", value, unit);
    return buffer;
}

std::optional<ReportLine> report_line(std::uint64_t count, double elapsed_seconds,
                                      std::uint64_t index, bool has_job) {
    if (count == 0) {
        if (has_job || index % 2 != 0) return std::nullopt;
        return ReportLine{log::Level::Warn, "Zadaduda is still not synced"};
    }
    const double rate = static_cast<double>(count) / elapsed_seconds;
    return ReportLine{log::Level::Info, "Current hashrate is: " + format_hashrate(rate)};
}

// With a 10 s period and a deadline at 100 s, waking at 100.003 s gives 110 s, so small delays do
// not add up. Waking at 100.020 s exceeds the tolerance and gives 110.020 s.
std::chrono::steady_clock::time_point next_tick(std::chrono::steady_clock::time_point due,
                                                std::chrono::steady_clock::time_point now,
                                                std::chrono::nanoseconds period) {
    if (now > due + kLateTolerance) return now + period;
    return due + period;
}

HashrateReporter::HashrateReporter(HashCounter count, std::chrono::nanoseconds period,
                                   WorkProbe has_job)
    : count_(std::move(count)),
      period_(period),
      has_job_(std::move(has_job)),
      thread_([this] { run(); }) {}

HashrateReporter::~HashrateReporter() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // test and its sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HashrateReporter::run() {
    using Clock = std::chrono::steady_clock;
    // The first tick is due at once; its instant starts the first measured interval.
    Clock::time_point previous = Clock::now();
    Clock::time_point due = next_tick(previous, previous, period_);
    std::unique_lock lock(mutex_);
    for (std::uint64_t index = 0;; ++index) {
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
        const Clock::time_point now = Clock::now();
        const std::uint64_t count = count_->exchange(0);
        const double elapsed = std::chrono::duration<double>(due - previous).count();
        const bool has_job = count == 0 && has_job_ && has_job_();
        if (auto line = report_line(count, elapsed, index, has_job)) {
            lock.unlock();
            log::emit(line->level, log::kMiner, line->message);
            lock.lock();
        }
        previous = due;
        due = next_tick(due, now, period_);
    }
}

}  // namespace corvane::miner
