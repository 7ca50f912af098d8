#include "metrics/exporter.hpp"

#include <prometheus/exposer.h>

#include <exception>

namespace corvane::metrics {

Result<std::unique_ptr<Exporter>> Exporter::start(const ListenAddress& address,
                                                  const MinerStats& stats, BuildInfo info) {
    std::unique_ptr<Exporter> exporter(new Exporter());
    exporter->collector_ = std::make_shared<StatsCollector>(stats, std::move(info));
    const std::string bind = address.bind_text();
    try {
        // One serving thread is plenty for a scraper every few seconds.
        exporter->exposer_ = std::make_unique<prometheus::Exposer>(bind, 1);
    } catch (const std::exception& e) {
        return Error{"cannot bind the metrics endpoint to " + bind +
                     " (in use, or not an address of this machine): " + e.what()};
    }
    exporter->exposer_->RegisterCollectable(exporter->collector_);
    return exporter;
}

Exporter::~Exporter() = default;

}  // namespace corvane::metrics
