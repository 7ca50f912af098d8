#pragma once
// The scrape endpoint of --metrics, started once at start-up and kept until the program ends.

#include <memory>

#include "cli/opt.hpp"
#include "common/result.hpp"
#include "metrics/exporter.hpp"

namespace corvane::app {

// Nothing when --metrics is not given; an error when its address is invalid or cannot be bound.
Result<std::unique_ptr<metrics::Exporter>> start_metrics_endpoint(const cli::Opt& opt);

}  // namespace corvane::app
