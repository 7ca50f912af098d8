// Command-line text: the --devfund-percent parser, the node address turned into the node URL and
// the gRPC target the client connects to, and whole command lines.
//
// The first byte sets the testnet flag (bit 0), whether a port is given (bit 1) and whether the
// rest is also parsed as a command line (bit 2); the next two bytes are the port. The rest is the
// text: the devfund percent and the node address, or arguments separated by NUL bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/devfund_percent.hpp"
#include "cli/opt.hpp"
#include "client/node_address.hpp"
#include "fuzz_check.hpp"

namespace corvane::fuzz {
namespace {

constexpr std::string_view kUrlScheme = "grpc://";

// The devfund percent rule step by step: split at every full stop; an integer part of at most
// two characters; a fraction of one or two; each an optional '+' and decimal digits; one digit
// after the dot counts tenths, two count hundredths.
std::optional<std::uint16_t> reference_percent(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        pieces.push_back(text.substr(start, dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (pieces.size() > 2) return std::nullopt;
    const std::string_view integer = pieces[0];
    const std::string_view fraction = pieces.size() == 2 ? pieces[1] : "0";
    if (integer.size() > 2 || fraction.empty() || fraction.size() > 2) return std::nullopt;

    struct Number {
        unsigned value = 0;
        std::size_t digits = 0;
    };
    auto number = [](std::string_view t) -> std::optional<Number> {
        if (t.starts_with('+')) t.remove_prefix(1);
        if (t.empty()) return std::nullopt;
        Number n;
        for (char c : t) {
            if (c < '0' || c > '9') return std::nullopt;
            n.value = n.value * 10 + static_cast<unsigned>(c - '0');
            ++n.digits;
        }
        return n;
    };
    const auto i = number(integer);
    const auto f = number(fraction);
    if (!i || !f) return std::nullopt;
    return static_cast<std::uint16_t>(i->value * 100 + (f->digits == 1 ? f->value * 10 : f->value));
}

void check_devfund_percent(std::string_view text) {
    const auto parsed = cli::parse_devfund_percent(text);
    const auto expected = reference_percent(text);
    FUZZ_CHECK(parsed.ok() == expected.has_value());
    if (parsed) {
        FUZZ_CHECK(parsed.value() == *expected && parsed.value() <= 9999);
    } else {
        FUZZ_CHECK(parsed.error().text == cli::kDevfundPercentError);
    }
}

bool is_host_char(char c) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return hex || c == '.' || c == ':' || c == '[' || c == ']';
}

void check_process(const std::string& address, bool testnet, std::optional<std::uint16_t> port) {
    cli::Opt opt;
    opt.zadaduda_address = address;
    opt.testnet = testnet;
    opt.port = port;
    const Status processed = opt.process();

    if (address.starts_with(kUrlScheme)) {
        FUZZ_CHECK(processed && opt.zadaduda_address == address && opt.port == port);
        // A URL taken as given reaches the client as typed; what the client accepts of it is one
        // host and a port, nothing that a URL parser could read as a path, a query or a user.
        if (const auto target = client::grpc_target(address)) {
            FUZZ_CHECK(target.value() == address.substr(kUrlScheme.size()));
            FUZZ_CHECK(target->find_first_of("/?#@ ") == std::string::npos);
        }
        return;
    }
    if (!processed) {
        FUZZ_CHECK(!processed.error().text.empty());
        return;
    }
    const std::uint16_t default_port = testnet ? 18210 : 18110;
    FUZZ_CHECK(opt.port == (port ? *port : default_port));

    const std::string& url = opt.zadaduda_address;
    const std::string suffix = ":" + std::to_string(*opt.port);
    FUZZ_CHECK(url.starts_with(kUrlScheme) && url.ends_with(suffix));
    FUZZ_CHECK(url.size() > kUrlScheme.size() + suffix.size());
    const std::string host =
        url.substr(kUrlScheme.size(), url.size() - kUrlScheme.size() - suffix.size());
    if (address.empty()) FUZZ_CHECK(host == "127.0.0.1");

    // Only an address reaches the URL: the text cannot add a user, a path or another port.
    for (char c : host) FUZZ_CHECK(is_host_char(c));
    const bool bracketed = host.front() == '[';
    FUZZ_CHECK(bracketed == (host.back() == ']'));
    FUZZ_CHECK(bracketed == (host.find(':') != std::string::npos));

    // The host is written in its canonical form: processed again it gives the same URL.
    cli::Opt again;
    again.zadaduda_address = bracketed ? host.substr(1, host.size() - 2) : host;
    again.port = opt.port;
    FUZZ_CHECK(again.process() && again.zadaduda_address == url);

    // The client connects to every URL built here, except one with port 0.
    const auto target = client::grpc_target(url);
    FUZZ_CHECK(target.ok() == (*opt.port != 0));
    if (target) FUZZ_CHECK(target.value() == url.substr(kUrlScheme.size()));
}

void check_command_line(const std::string& text) {
    std::vector<std::string> args{cli::kProgramName};
    for (std::size_t start = 0; args.size() < 24;) {
        const std::size_t end = text.find('\0', start);
        args.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    auto parsed = cli::parse_command_line(static_cast<int>(args.size()), argv.data());
    if (auto* exit = std::get_if<cli::ParseExit>(&parsed)) {
        FUZZ_CHECK(exit->code == 0 || exit->code == 2);
        if (exit->code == 0) FUZZ_CHECK(!exit->out.empty() && exit->err.empty());
        if (exit->code == 2) FUZZ_CHECK(exit->out.empty() && !exit->err.empty());
        return;
    }
    cli::Opt& opt = std::get<cli::Opt>(parsed);
    FUZZ_CHECK(opt.devfund_percent <= 9999);
    const std::string address = opt.zadaduda_address;
    check_process(address, opt.testnet, opt.port);
}

}  // namespace
}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane::fuzz;
    FuzzedDataProvider in(data, size);
    const auto flags = in.ConsumeIntegral<std::uint8_t>();
    const auto port = in.ConsumeIntegral<std::uint16_t>();
    const std::string text = in.ConsumeRemainingBytesAsString();

    check_devfund_percent(text);
    check_process(text, flags & 1, (flags & 2) ? std::optional<std::uint16_t>(port) : std::nullopt);
    if (flags & 4) check_command_line(text);
    return 0;
}
