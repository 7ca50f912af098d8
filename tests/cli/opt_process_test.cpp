#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/opt.hpp"

namespace corvane::cli {
namespace {

struct Case {
    std::string address;
    std::optional<std::uint16_t> port;
    bool testnet;
    std::string url;
    std::optional<std::uint16_t> port_after;
};

// An empty address means 127.0.0.1. Without a port, testnet selects 18210 and mainnet 18110; a
// given port wins, even 0. IPv6 addresses are shortened, lowercased and bracketed.
TEST(OptProcess, BuildsTheNodeUrl) {
    const Case cases[] = {
        {"127.0.0.1", std::nullopt, false, "grpc://127.0.0.1:18110", 18110},
        {"", std::nullopt, false, "grpc://127.0.0.1:18110", 18110},
        {"127.0.0.1", std::nullopt, true, "grpc://127.0.0.1:18210", 18210},
        {"10.0.0.5", 9000, true, "grpc://10.0.0.5:9000", 9000},
        {"10.0.0.5", 0, false, "grpc://10.0.0.5:0", 0},
        {"::1", std::nullopt, false, "grpc://[::1]:18110", 18110},
        {"0:0:0:0:0:0:0:1", 7, false, "grpc://[::1]:7", 7},
        {"FE80::A", std::nullopt, true, "grpc://[fe80::a]:18210", 18210},
        {"::ffff:10.1.2.3", 65535, false, "grpc://[::ffff:10.1.2.3]:65535", 65535},
        // A URL is taken as it stands; port and testnet are not consulted.
        {"grpc://10.0.0.5:7000", 9000, false, "grpc://10.0.0.5:7000", 9000},
        {"grpc://node.example:1", std::nullopt, true, "grpc://node.example:1", std::nullopt},
    };
    for (const auto& c : cases) {
        Opt opt;
        opt.zadaduda_address = c.address;
        opt.port = c.port;
        opt.testnet = c.testnet;
        ASSERT_TRUE(opt.process().ok()) << c.address;
        EXPECT_EQ(opt.zadaduda_address, c.url) << c.address;
        EXPECT_EQ(opt.port, c.port_after) << c.address;
    }
}

TEST(OptProcess, RefusesWhatIsNotAnIpAddress) {
    const std::string cases[] = {
        "localhost",
        "10.0.0.5:9000",
        "[::1]",
        "[::1]:18110",
        "1.2.3",
        "1.2.3.4.5",
        "01.2.3.4",
        "256.1.1.1",
        " 127.0.0.1",
        "127.0.0.1 ",
        "fe80::1%eth0",
        "GRPC://127.0.0.1:1",
        "http://127.0.0.1",
        std::string("127.0.0.1\0x", 11),
    };
    for (const auto& address : cases) {
        Opt opt;
        opt.zadaduda_address = address;
        const Status status = opt.process();
        ASSERT_FALSE(status.ok()) << address;
        EXPECT_NE(status.error().text.find("invalid node address"), std::string::npos);
        EXPECT_FALSE(opt.port.has_value()) << "port filled in for a refused address";
    }
}

}  // namespace
}  // namespace corvane::cli
