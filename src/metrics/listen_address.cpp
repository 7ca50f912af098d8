#include "metrics/listen_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace corvane::metrics {
namespace {

Error bad_address(std::string_view text) {
    return Error{"invalid metrics address '" + std::string(text) +
                 "': expected PORT, IPV4:PORT or [IPV6]:PORT"};
}

bool parse_port(std::string_view text, std::uint16_t& port) {
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return false;
    if (value == 0 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::string ListenAddress::bind_text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Result<ListenAddress> parse_listen_address(std::string_view text) {
    ListenAddress address;
    if (parse_port(text, address.port)) {
        address.host = "127.0.0.1";
        return address;
    }
    std::string_view host;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) return bad_address(text);
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        in6_addr v6{};
        if (inet_pton(AF_INET6, std::string(host).c_str(), &v6) != 1) return bad_address(text);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return bad_address(text);
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        in_addr v4{};
        if (inet_pton(AF_INET, std::string(host).c_str(), &v4) != 1) return bad_address(text);
    }
    if (!parse_port(port, address.port)) return bad_address(text);
    address.host = std::string(host);
    return address;
}

}  // namespace corvane::metrics
