#include "app/main_task.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>

#include "app/connection_loop.hpp"
#include "app/kernel_choice.hpp"
#include "app/metrics_endpoint.hpp"
#include "app/stop_guard.hpp"
#include "app/system_report.hpp"
#include "cli/command_line.hpp"
#include "log/log.hpp"
#include "log/write.hpp"
#include "protowire/log_routing.hpp"

namespace corvane::app {

int run(int argc, char** argv) {
    auto parsed = cli::parse_command_line(argc, argv);
    if (auto* exit = std::get_if<cli::ParseExit>(&parsed)) {
        log::write_all(STDOUT_FILENO, exit->out);
        log::write_all(STDERR_FILENO, exit->err);
        return exit->code;
    }
    cli::Opt opt = std::move(std::get<cli::Opt>(parsed));

    if (Status processed = opt.process(); !processed) {
        log::write_all(STDERR_FILENO, "Error: " + processed.error().text + "\n");
        return 1;
    }

    // Before the first worker starts, and before the metrics that name them: every worker's hasher
    // takes the kernels chosen here. Logged once the logger is up.
    const Result<std::string> kernels = choose_kernels(std::getenv(kKernelsVariable));
    if (!kernels) {
        log::write_all(STDERR_FILENO, "Error: " + kernels.error().text + "\n");
        return 1;
    }

    // Only with --metrics; a bad or busy address ends start-up like a bad node address.
    Result<std::unique_ptr<metrics::Exporter>> metrics = start_metrics_endpoint(opt);
    if (!metrics) {
        log::write_all(STDERR_FILENO, "Error: " + metrics.error().text + "\n");
        return 1;
    }

    // Written straight to the descriptor, so it is complete before the first log line.
    print_system_report();

    log::init_logger(opt.debug, opt.altlogs);
    protowire::route_protobuf_logs();
    log::info(log::kCli, "Zadaduda address: " + opt.zadaduda_address);
    log::info(log::kMiner, kernels.value());

    const StopFlag stop_flag = std::make_shared<std::atomic<bool>>(false);
    const StopGuard stop_guard(stop_flag);
    run_connection_loop(opt, stop_flag, std::chrono::seconds(10));
    return 0;
}

}  // namespace corvane::app
