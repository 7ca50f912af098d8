#include "metrics/collector.hpp"

#include <numeric>

namespace corvane::metrics {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

constexpr const char* kRejectLabels[kRejectReasons] = {"block_invalid", "is_in_ibd", "other"};

ClientMetric counter(double value, std::vector<ClientMetric::Label> labels = {}) {
    ClientMetric m;
    m.label = std::move(labels);
    m.counter.value = value;
    return m;
}

ClientMetric gauge(double value, std::vector<ClientMetric::Label> labels = {}) {
    ClientMetric m;
    m.label = std::move(labels);
    m.gauge.value = value;
    return m;
}

MetricFamily family(std::string name, std::string help, MetricType type,
                    std::vector<ClientMetric> metrics) {
    return MetricFamily{std::move(name), std::move(help), type, std::move(metrics)};
}

MetricFamily one_counter(std::string name, std::string help, std::uint64_t value) {
    return family(std::move(name), std::move(help), MetricType::Counter,
                  {counter(static_cast<double>(value))});
}

MetricFamily one_gauge(std::string name, std::string help, double value) {
    return family(std::move(name), std::move(help), MetricType::Gauge, {gauge(value)});
}

}  // namespace

std::vector<MetricFamily> metric_families(const StatsSnapshot& s, const BuildInfo& info) {
    std::vector<MetricFamily> out;

    const std::uint64_t total =
        std::accumulate(s.worker_hashes.begin(), s.worker_hashes.end(), std::uint64_t{0});
    out.push_back(one_counter("corvane_miner_hashes_total",
                              "Nonces evaluated by all workers, counted at their checkpoints",
                              total));
    std::vector<ClientMetric> per_worker;
    for (std::size_t i = 0; i < s.worker_hashes.size(); ++i)
        per_worker.push_back(
            counter(static_cast<double>(s.worker_hashes[i]), {{"worker", std::to_string(i)}}));
    out.push_back(family("corvane_miner_worker_hashes_total",
                         "Nonces evaluated by one worker, counted at its checkpoints",
                         MetricType::Counter, std::move(per_worker)));

    out.push_back(one_counter("corvane_miner_blocks_found_total",
                              "Nonces whose proof of work met the template's target",
                              s.blocks_found));
    out.push_back(one_counter("corvane_miner_blocks_submitted_total",
                              "Found blocks queued for the node", s.blocks_submitted));
    out.push_back(one_counter("corvane_miner_blocks_accepted_total",
                              "Submitted blocks the node accepted", s.blocks_accepted));
    std::vector<ClientMetric> rejected;
    for (std::size_t r = 0; r < kRejectReasons; ++r)
        rejected.push_back(
            counter(static_cast<double>(s.blocks_rejected[r]), {{"reason", kRejectLabels[r]}}));
    out.push_back(family("corvane_miner_blocks_rejected_total",
                         "Submitted blocks the node rejected, by its reject reason",
                         MetricType::Counter, std::move(rejected)));

    out.push_back(one_counter("corvane_miner_templates_received_total",
                              "Block templates received from the node", s.templates));
    out.push_back(one_counter("corvane_miner_template_notifications_total",
                              "New-template notifications received from the node",
                              s.notifications));
    out.push_back(one_counter("corvane_miner_connection_attempts_total",
                              "Attempts to connect to the node", s.connection_attempts));
    out.push_back(one_counter("corvane_miner_disconnects_total",
                              "Connections to the node that ended", s.disconnects));

    out.push_back(one_gauge("corvane_miner_node_connected",
                            "1 while a connection to the node is up", s.connected ? 1 : 0));
    out.push_back(one_gauge("corvane_miner_node_synced",
                            "1 when the node's last template response said it is synced",
                            s.synced ? 1 : 0));
    if (s.seconds_since_template) {
        out.push_back(one_gauge("corvane_miner_seconds_since_last_template",
                                "Time since the last block template arrived",
                                *s.seconds_since_template));
    }

    out.push_back(family("corvane_miner_info", "The miner's version, threads and kernels",
                         MetricType::Gauge,
                         {gauge(1, {{"version", info.version},
                                    {"threads", std::to_string(info.threads)},
                                    {"kernels", info.kernels}})}));
    return out;
}

std::vector<MetricFamily> StatsCollector::Collect() const {
    return metric_families(stats_.snapshot(), info_);
}

}  // namespace corvane::metrics
