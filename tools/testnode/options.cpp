/*
 * Converts option text to typed settings: one table maps fault names both ways, and listen
 * addresses are split, checked to be loopback and returned as host and port. Bad input comes back
 * as an empty optional or an Error, not an exception.
 */
#include "options.hpp"

#include <arpa/inet.h>

#include <charconv>

namespace corvane::testnode {

const std::vector<FaultInfo>& all_faults() {
    // Built once, on the first call. A Fault without a row here cannot be selected through
    // parse_fault, and fault_name answers "?" for it.
    static const std::vector<FaultInfo> faults = {
        {Fault::none, "none"},
        {Fault::not_synced, "not-synced"},
        {Fault::template_error, "template-error"},
        {Fault::no_header, "no-header"},
        {Fault::bad_hash, "bad-hash"},
        {Fault::version_overflow, "version-overflow"},
        {Fault::blue_work_overflow, "blue-work-overflow"},
        {Fault::no_block, "no-block"},
        {Fault::drop_error, "drop-error"},
        {Fault::end_clean, "end-clean"},
        {Fault::undecodable, "undecodable"},
        {Fault::oversize, "oversize"},
        {Fault::empty_payload, "empty-payload"},
        {Fault::unknown_message, "unknown-message"},
        {Fault::get_block_error, "get-block-error"},
        {Fault::register_error, "register-error"},
        {Fault::refuse, "refuse"},
        {Fault::never_read, "never-read"},
        {Fault::flood_notifications, "flood-notifications"},
        {Fault::reject_submissions, "reject-submissions"},
    };
    return faults;
}

std::optional<Fault> parse_fault(std::string_view name) {
    for (const auto& f : all_faults())
        if (f.name == name) return f.fault;
    return std::nullopt;
}

std::string_view fault_name(Fault fault) {
    for (const auto& f : all_faults())
        if (f.fault == fault) return f.name;
    return "?";
}

std::string ListenAddress::grpc_target() const {
    // A colon in the host marks IPv6, which needs brackets to keep its own colons apart from the
    // port's.
    const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return h + ":" + std::to_string(port);
}

Result<ListenAddress> parse_listen_address(std::string_view text) {
    const Error refused{"listen address must be 127.x.x.x:PORT or [::1]:PORT, got \"" +
                        std::string(text) + "\""};
    std::string_view host;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // In "[::1]:18110" the bracket is at 4, so the host is the 3 characters from 1 and the
        // port starts at 6. The size test must precede the index.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return refused;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        in6_addr a6{};
        if (inet_pton(AF_INET6, std::string(host).c_str(), &a6) != 1) return refused;
        if (!IN6_IS_ADDR_LOOPBACK(&a6)) return refused;
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return refused;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        in_addr a4{};
        if (inet_pton(AF_INET, std::string(host).c_str(), &a4) != 1) return refused;
        // The address is in network order; after ntohl the first octet is the top byte.
        if ((ntohl(a4.s_addr) >> 24) != 127) return refused;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first non-digit, so the end test refuses "80x", while 70000 parses
    // and needs the range test. Port 0 passes.
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value > 65535)
        return refused;
    return ListenAddress{std::string(host), static_cast<std::uint16_t>(value)};
}

}  // namespace corvane::testnode
