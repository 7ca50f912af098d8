#pragma once
// Keeps the diagnostics of the protobuf and gRPC libraries inside the program's log format.

namespace protowire {

// Routes protobuf's messages into the logger as warnings (errors for fatal ones) under the client
// target, one line each, and drops its informational ones. Routes gRPC's messages into the logger
// at their own level under the same target; gRPC still filters them by its own verbosity
// (GRPC_VERBOSITY, errors only by default). Call once at start-up, after the logger is installed
// and before any other thread uses either library.
void route_protobuf_logs();

}  // namespace protowire
