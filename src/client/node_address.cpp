/*
 * Checks a node URL one part at a time and returns what follows the scheme, unchanged, as the gRPC
 * target; the first check that fails ends the work with an error that quotes the whole URL.
 */
#include "client/node_address.hpp"

#include <charconv>

namespace corvane::client {

namespace {

constexpr std::string_view kScheme = "grpc://";

Error invalid(std::string_view url, std::string_view why) {
    return Error{"invalid node address \"" + std::string(url) + "\": " + std::string(why)};
}

}  // namespace

Result<std::string> grpc_target(std::string_view url) {
    if (!url.starts_with(kScheme)) return invalid(url, "expected grpc://host:port");
    const std::string_view rest = url.substr(kScheme.size());

    std::string_view host;
    std::string_view port;
    if (rest.starts_with('[')) {
        // For "[::1]:80" close is 4, so the host is "::1" and the port starts at index 6. The
        // brackets stay in the returned target.
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return invalid(url, "unclosed '[' in the host");
        host = rest.substr(1, close - 1);
        if (rest.substr(close + 1, 1) != ":") return invalid(url, "missing port");
        port = rest.substr(close + 2);
    } else {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return invalid(url, "missing port");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return invalid(url, "an IPv6 host must be written in brackets");
    }
    if (host.empty()) return invalid(url, "missing host");
    if (host.find_first_of("/?#@ ") != std::string_view::npos)
        return invalid(url, "unexpected character in the host");

    unsigned value = 0;
    // For an unsigned value from_chars accepts no sign or leading blank and stops at the first
    // non-digit, so comparing end with the end of the port rejects "80/x". A number too large for
    // unsigned fails through ec.
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value == 0 ||
        value > 65535)
        return invalid(url, "the port must be a number from 1 to 65535");

    return std::string(rest);
}

}  // namespace corvane::client
