#include "app/connection_loop.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "client/node_client.hpp"
#include "client/submission_sender.hpp"
#include "log/log.hpp"
#include "metrics/miner_stats.hpp"
#include "miner/coordinator.hpp"
#include "protowire/envelope.hpp"

namespace corvane::app {

namespace {

// "1.00" for 100, "12.34" for 1234: hundredths of a percent as a percentage.
std::string percent_text(std::uint16_t hundredths) {
    char buffer[16];
    // The two-digit padding matters for small remainders: 105 gives "1.05", not "1.5".
    std::snprintf(buffer, sizeof buffer, "%u.%02u", static_cast<unsigned>(hundredths / 100),
                  static_cast<unsigned>(hundredths % 100));
    return buffer;
}

// One connection from start to end: mines until the node's stream ends.
void run_connection(client::NodeClient& client, const cli::Opt& opt, const StopFlag& stop_flag) {
    miner::MinerCoordinator miner(
        std::make_shared<client::SubmissionSender>(client.outbound_sender()), opt.num_threads,
        opt.throttle, stop_flag);

    if (opt.devfund_address) {
        client.add_devfund(*opt.devfund_address, opt.devfund_percent);
        log::info(log::kMain, "devfund enabled, mining " + percent_text(opt.devfund_percent) +
                                  "% of the time to devfund address: " + *opt.devfund_address +
                                  " ");
    }
    if (Status sent =
            client.send(protowire::wrap(protowire::NotifyNewBlockTemplateRequestMessage{}));
        !sent) {
        log::warn(log::kMain, "Error sending block template request: " + sent.error().text);
    }
    if (Status requested = client.request_template(); !requested) {
        log::warn(log::kMain, "Error getting block template: " + requested.error().text);
    }
    if (Status listened = client.listen(miner, stop_flag); !listened) {
        log::warn(log::kMain,
                  "Disconnected from corvaned: " + listened.error().text + ". Retrying");
    }
    // The miner goes first: its workers end and are joined before the connection closes.
}

}  // namespace

void run_connection_loop(const cli::Opt& opt, const StopFlag& stop_flag,
                         std::chrono::milliseconds retry_delay) {
    while (!stop_flag->load()) {
        metrics::stats().connection_attempt();
        Result<std::unique_ptr<client::NodeClient>> client = client::NodeClient::connect(
            opt.zadaduda_address, opt.mining_address, opt.mine_when_not_synced);
        if (!client) {
            log::warn(log::kMain, "Failed to connect to corvaned: " + client.error().text +
                                      ". Retrying in 10 seconds...");
        } else {
            metrics::stats().connection_up();
            run_connection(*client.value(), opt, stop_flag);
            client.value().reset();
            metrics::stats().connection_down();
        }
        std::this_thread::sleep_for(retry_delay);
    }
}

}  // namespace corvane::app
