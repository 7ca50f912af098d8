#pragma once
// The scrape endpoint: an HTTP server of the Prometheus client library that serves the miner's
// metrics on /metrics in the Prometheus text format, from its own threads.

#include <memory>

#include "common/result.hpp"
#include "metrics/collector.hpp"
#include "metrics/listen_address.hpp"

namespace prometheus {
class Exposer;
}

namespace corvane::metrics {

class Exporter {
  public:
    // Binds and starts serving; fails with a text when the address cannot be bound.
    static Result<std::unique_ptr<Exporter>> start(const ListenAddress& address,
                                                   const MinerStats& stats, BuildInfo info);
    ~Exporter();

    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

  private:
    Exporter() = default;

    std::shared_ptr<StatsCollector> collector_;
    std::unique_ptr<prometheus::Exposer> exposer_;
};

}  // namespace corvane::metrics
