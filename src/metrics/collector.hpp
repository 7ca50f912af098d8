#pragma once
// The metric families of one scrape, built from a snapshot of the miner's counters.

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <memory>
#include <string>
#include <vector>

#include "metrics/miner_stats.hpp"

namespace corvane::metrics {

// What the miner is, for the info metric; fixed for the life of the process.
struct BuildInfo {
    std::string version;
    unsigned threads = 0;
    std::string kernels;  // the proof-of-work kernels in use, "stage=kernel,..."
};

// Every family, named by Prometheus conventions (corvane_miner_..., counters end in _total,
// times in seconds).
std::vector<prometheus::MetricFamily> metric_families(const StatsSnapshot& stats,
                                                      const BuildInfo& info);

// Reads the counters when a scrape comes, and at no other time.
class StatsCollector final : public prometheus::Collectable {
  public:
    StatsCollector(const MinerStats& stats, BuildInfo info)
        : stats_(stats), info_(std::move(info)) {}
    std::vector<prometheus::MetricFamily> Collect() const override;

  private:
    const MinerStats& stats_;
    BuildInfo info_;
};

}  // namespace corvane::metrics
