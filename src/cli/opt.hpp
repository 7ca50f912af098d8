#pragma once
// The program's whole configuration, parsed from the command line once and read-only afterwards.

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace corvane::cli {

inline constexpr const char* kProgramName = "corvane-miner";
inline constexpr const char* kVersion = "0.3.17";

struct Opt {
    bool debug = false;
    std::string mining_address;
    std::string zadaduda_address = "127.0.0.1";  // the node URL after process()
    std::optional<std::string> devfund_address;
    std::uint16_t devfund_percent = 100;  // hundredths of a percent
    std::optional<std::uint16_t> port;
    bool testnet = false;
    std::optional<std::uint16_t> num_threads;
    bool mine_when_not_synced = false;
    std::optional<std::uint64_t> throttle;  // milliseconds
    bool altlogs = false;
    std::optional<std::string> metrics;  // where to serve Prometheus metrics; absent: nowhere

    // Turns the node address and port into the node URL; fails when the address is neither a
    // "grpc://" URL nor an IP address.
    Status process();
};

}  // namespace corvane::cli
