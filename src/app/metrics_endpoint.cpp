#include "app/metrics_endpoint.hpp"

#include "app/kernel_names.hpp"
#include "metrics/listen_address.hpp"
#include "metrics/miner_stats.hpp"
#include "miner/thread_count.hpp"

namespace corvane::app {

Result<std::unique_ptr<metrics::Exporter>> start_metrics_endpoint(const cli::Opt& opt) {
    if (!opt.metrics) return std::unique_ptr<metrics::Exporter>();
    Result<metrics::ListenAddress> address = metrics::parse_listen_address(*opt.metrics);
    if (!address) return address.error();
    metrics::BuildInfo info{cli::kVersion, miner::worker_thread_count(opt.num_threads),
                            kernel_names()};
    return metrics::Exporter::start(address.value(), metrics::stats(), std::move(info));
}

}  // namespace corvane::app
