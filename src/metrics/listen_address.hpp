#pragma once
// The value of --metrics: where the scrape endpoint listens.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace corvane::metrics {

struct ListenAddress {
    std::string host;  // an IP address, IPv6 without brackets
    std::uint16_t port = 0;
    // "127.0.0.1:9464" or "[::1]:9464", the form the HTTP server binds to.
    std::string bind_text() const;
};

// "9464" (a bare port: loopback only, 127.0.0.1), "IPv4:PORT" or "[IPv6]:PORT", the port from 1 to
// 65535. Host names are refused: the endpoint binds exactly where the user says.
Result<ListenAddress> parse_listen_address(std::string_view text);

}  // namespace corvane::metrics
