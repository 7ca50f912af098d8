#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace corvane::client {

// The gRPC target ("host:port", "[::1]:port") of a node URL "grpc://host:port". Fails for any
// other form, an empty host or a port outside 1..65535.
Result<std::string> grpc_target(std::string_view url);

}  // namespace corvane::client
