#pragma once
// What the calls of one test node share: the settings, the counters of the summary, and the list of
// open calls that the notification ticker walks.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "options.hpp"

namespace corvane::testnode {

class NodeCall;

struct Counters {
    std::atomic<std::uint64_t> connections{0};
    std::atomic<std::uint64_t> templates{0};
    std::atomic<std::uint64_t> notifications{0};
    std::atomic<std::uint64_t> valid{0};
    std::atomic<std::uint64_t> invalid{0};

    std::string summary() const;
};

class NodeState {
  public:
    NodeState(Options options, std::uint32_t bits, std::uint64_t seed);
    ~NodeState();
    NodeState(const NodeState&) = delete;
    NodeState& operator=(const NodeState&) = delete;

    const Options& options() const { return options_; }
    std::uint32_t bits() const { return bits_; }
    std::uint64_t seed() const { return seed_; }
    Counters& counters() { return counters_; }

    void add(NodeCall* call);
    void remove(NodeCall* call);

    // Starts the thread that gives every open call its notification ticks; stop() ends it.
    void start_ticker();
    void stop_ticker();

  private:
    void run_ticker();

    Options options_;
    std::uint32_t bits_;
    std::uint64_t seed_;
    Counters counters_;

    std::mutex calls_mu_;
    std::set<NodeCall*> calls_;

    std::mutex ticker_mu_;
    std::condition_variable ticker_cv_;
    bool ticker_stop_ = false;
    std::thread ticker_;
};

}  // namespace corvane::testnode
