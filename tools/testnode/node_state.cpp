/*
 * Keeps the set of open calls and runs the ticker thread that calls tick() on each of them. Locks
 * are taken in the order ticker_mu_, calls_mu_, then the call's own mutex, so add() and remove()
 * must be called without that last one. The ticker is stopped and joined before the state is
 * destroyed.
 */
#include "node_state.hpp"

#include <chrono>

#include "node_call.hpp"

namespace corvane::testnode {

std::string Counters::summary() const {
    // The submissions figure is derived: 3 valid and 2 invalid print submissions=5.
    return "summary: connections=" + std::to_string(connections.load()) +
           " templates=" + std::to_string(templates.load()) +
           " notifications=" + std::to_string(notifications.load()) +
           " submissions=" + std::to_string(valid.load() + invalid.load()) +
           " valid=" + std::to_string(valid.load()) + " invalid=" + std::to_string(invalid.load());
}

NodeState::NodeState(Options options, std::uint32_t bits, std::uint64_t seed)
    : options_(std::move(options)), bits_(bits), seed_(seed) {}

NodeState::~NodeState() {
    stop_ticker();
}

void NodeState::add(NodeCall* call) {
    std::lock_guard lock(calls_mu_);
    calls_.insert(call);
}

void NodeState::remove(NodeCall* call) {
    std::lock_guard lock(calls_mu_);
    calls_.erase(call);
}

void NodeState::start_ticker() {
    ticker_ = std::thread([this] { run_ticker(); });
}

void NodeState::stop_ticker() {
    {
        // Set under the mutex so that the ticker cannot miss it between testing the flag and going
        // to sleep.
        std::lock_guard lock(ticker_mu_);
        ticker_stop_ = true;
    }
    ticker_cv_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void NodeState::run_ticker() {
    // A flood needs millisecond ticks; ordinary notifications are due far less often.
    const auto period = options_.fault == Fault::flood_notifications
                            ? std::chrono::milliseconds(1)
                            : std::chrono::milliseconds(10);
    std::unique_lock lock(ticker_mu_);
    // A timeout yields false and runs a round; a set flag yields true and ends the loop.
    while (!ticker_cv_.wait_for(lock, period, [this] { return ticker_stop_; })) {
        const auto now = std::chrono::steady_clock::now();
        // Holding calls_mu_ keeps every call alive until its tick returns (see NodeCall::OnDone).
        std::lock_guard calls_lock(calls_mu_);
        for (NodeCall* call : calls_) call->tick(now);
    }
}

}  // namespace corvane::testnode
