#pragma once
// The test node's settings and the hostile behaviours it can be asked to show.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace corvane::testnode {

enum class Fault {
    none,
    not_synced,           // template responses say the node is not synced
    template_error,       // template responses carry an RpcError and no block
    no_header,            // a template block without header
    bad_hash,             // a header hash field that is not 64 hex digits
    version_overflow,     // a header version above 65,535
    blue_work_overflow,   // a blue_work of 65 hex digits
    no_block,             // a synced template response without block and without error
    drop_error,           // end the call with an error status
    end_clean,            // end the call with status OK
    undecodable,          // a message whose bytes are not an envelope
    oversize,             // a message of --oversize-bytes bytes (default 4 MiB + 1)
    empty_payload,        // an envelope without payload
    unknown_message,      // a BlockAddedNotification, which the miner does not act on
    get_block_error,      // a GetBlockResponse carrying an error
    register_error,       // the subscription answer carries an error
    refuse,               // answer the call with an error status before anything else
    never_read,           // stop reading the request stream
    flood_notifications,  // a notification every millisecond instead of every --notify-every
    reject_submissions,   // answer every submission with an error, valid or not
};

struct FaultInfo {
    Fault fault;
    std::string_view name;
};

// Every fault with its option value, in the order of the enumeration.
const std::vector<FaultInfo>& all_faults();
std::optional<Fault> parse_fault(std::string_view name);
std::string_view fault_name(Fault fault);

struct ListenAddress {
    std::string host;  // as given, without brackets: "127.0.0.1" or "::1"
    std::uint16_t port = 0;
    // host:port in the form gRPC binds to ("127.0.0.1:0", "[::1]:18110").
    std::string grpc_target() const;
};

// Accepts IPv4 loopback (127.0.0.0/8) and [::1], each with a port; anything else is refused, since
// the test node must never be reachable from another machine.
Result<ListenAddress> parse_listen_address(std::string_view text);

struct Options {
    ListenAddress listen{"127.0.0.1", 18110};
    std::uint64_t difficulty = 1000;
    std::uint32_t notify_every_ms = 3000;
    Fault fault = Fault::none;
    std::uint64_t fault_after = 0;             // templates sent normally on a call before the fault
    std::uint64_t fault_connections = 0;       // faulted calls, counted from the first; 0 = all
    std::uint64_t exit_after_s = 0;            // 0 = run until interrupted
    std::uint32_t submissions_per_second = 0;  // read at most; 0 = as fast as the judge goes
    std::uint64_t oversize_bytes = 4 * 1024 * 1024 + 1;
    std::optional<std::uint64_t> seed;
    std::string server_version = "corvane-testnode";
};

}  // namespace corvane::testnode
