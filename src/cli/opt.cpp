#include "cli/opt.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <optional>
#include <string>

namespace corvane::cli {
namespace {

constexpr std::string_view kUrlScheme = "grpc://";
constexpr std::uint16_t kMainnetPort = 18110;
constexpr std::uint16_t kTestnetPort = 18210;

// The address as it goes into a URL host: canonical text, IPv6 inside brackets. Nothing when the
// text is not exactly one IPv4 (dotted decimal) or IPv6 address.
std::optional<std::string> url_host(const std::string& text) {
    char buf[INET6_ADDRSTRLEN];
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        if (::inet_ntop(AF_INET, &v4, buf, sizeof buf) == nullptr) return std::nullopt;
        return std::string(buf);
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        if (::inet_ntop(AF_INET6, &v6, buf, sizeof buf) == nullptr) return std::nullopt;
        std::string host = "[";
        host += buf;
        host += ']';
        return host;
    }
    return std::nullopt;
}

}  // namespace

Status Opt::process() {
    if (zadaduda_address.empty()) zadaduda_address = "127.0.0.1";
    if (zadaduda_address.starts_with(kUrlScheme)) return {};

    // inet_pton stops at a NUL, so an embedded one would let trailing text through.
    const auto host = zadaduda_address.find('\0') == std::string::npos ? url_host(zadaduda_address)
                                                                       : std::nullopt;
    if (!host) {
        return Error{
            "invalid node address '" + zadaduda_address +
            "': expected an IPv4 or IPv6 address (put the port in --port) or a grpc:// URL"};
    }
    if (!port) port = testnet ? kTestnetPort : kMainnetPort;
    zadaduda_address = std::string(kUrlScheme) + *host + ":" + std::to_string(*port);
    return {};
}

}  // namespace corvane::cli
