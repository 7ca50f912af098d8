#pragma once
// The gRPC channel to the node: its settings, and the bounded wait for a usable connection.

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <string>

#include "common/result.hpp"

namespace corvane::client {

// Incoming messages may be up to 4 MiB; outgoing ones are not limited.
inline constexpr int kMaxReceiveMessageSize = 4 * 1024 * 1024;

// A lost path is found by the transport: a ping after this much time without reads, answered
// within the timeout, and written data that stays unacknowledged no longer than the timeout.
// Their sum stays well inside 30 seconds.
inline constexpr std::chrono::milliseconds kKeepaliveTime{10'000};
inline constexpr std::chrono::milliseconds kKeepaliveTimeout{10'000};
// Pings the client may send without writing anything itself. A default gRPC server takes a ping
// that comes less than 5 minutes after the previous one, with nothing written by the server in
// between, as a strike, and ends the connection after its third strike ("too_many_pings"). Two
// pings after each write of the miner keep a silent node well inside that.
inline constexpr int kMaxPingsWithoutData = 2;

// How long a connection attempt may take to reach a usable HTTP/2 connection.
inline constexpr std::chrono::seconds kConnectTimeout{10};

// A channel to `target` ("host:port") with the settings above and gRPC's defaults otherwise.
std::shared_ptr<grpc::Channel> open_node_channel(const std::string& target);

// Waits until the channel is connected or has failed to connect (then a call on it fails at once
// with gRPC's reason). Fails with "Service was not ready: ..." when neither happens within
// `timeout`, as when the path to the node drops every packet.
Status wait_for_connection(grpc::Channel& channel, std::chrono::milliseconds timeout);

}  // namespace corvane::client
