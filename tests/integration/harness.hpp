#pragma once
// The two programs of an end-to-end test: corvane-testnode on a free loopback port and the real
// corvane-miner pointed at it. Both are killed when their objects go away.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/unused_port.hpp"

namespace corvane::integration {

using namespace std::chrono_literals;

using testing::ChildProcess;
using testing::Clock;
using testing::contains;
using testing::equals;
using testing::Line;
using testing::LineLog;
using testing::LinePredicate;
using testing::unused_loopback_port;

inline constexpr const char* kMiningAddress = "corvane:qtestminingaddress";
inline constexpr const char* kDevfundAddress = "corvane:qtestdevfundaddress";

struct NodeSettings {
    std::uint64_t difficulty = 64;  // a block every fraction of a second on one thread
    std::uint32_t notify_every_ms = 1000;
    std::string fault = "none";
    std::uint64_t fault_after = 0;
    std::uint64_t fault_connections = 0;
    std::optional<std::uint64_t> oversize_bytes;
    std::uint32_t submissions_per_second = 0;  // read at most; 0: as fast as the node judges
    std::uint64_t exit_after_s = 300;          // a node left behind stops by itself
};

class TestNode {
  public:
    // Starts the node and reads its port from the first line; fails the test if it does not come.
    explicit TestNode(const NodeSettings& settings = {});

    std::uint16_t port() const { return port_; }
    ChildProcess& process() { return *child_; }
    const LineLog& out() const { return child_->out(); }

  private:
    std::unique_ptr<ChildProcess> child_;
    std::uint16_t port_ = 0;
};

class Miner {
  public:
    Miner(std::uint16_t port, int threads, const std::vector<std::string>& extra = {});

    ChildProcess& process() { return *child_; }
    const LineLog& log() const { return child_->err(); }

  private:
    std::unique_ptr<ChildProcess> child_;
};

// A log line of the miner, "[2024-05-01T12:03:07Z INFO  corvane_miner::client] message".
struct LogRecord {
    std::string level;
    std::string target;
    std::string message;
};
std::optional<LogRecord> parse_log_line(const std::string& line);

// Predicates over the miner's log: the message, exactly or by its start.
LinePredicate message_is(std::string message);
LinePredicate message_starts_with(std::string prefix);

// Predicates over the node's lines, "conn N event".
LinePredicate node_event(int conn, std::string event_prefix);  // conn 0: any call
LinePredicate node_event_any(std::string event_prefix);

// The first n messages a call received ("recv ..."), in order.
std::vector<std::string> received_on(const LineLog& node, int conn, std::size_t n);
// What every connection must receive first: GetInfoRequest, a template request for the mining
// address, the subscription, a second template request.
std::vector<std::string> expected_opening(const std::string& second_pay_address = kMiningAddress);

// The text after "prefix" on every line that contains it, in order.
std::vector<std::string> values_after(const LineLog& log, const std::string& prefix);

std::string node_and_miner_logs(const TestNode& node, const Miner& miner);

}  // namespace corvane::integration
