/*
 * Checks how grpc_target turns a node URL into the host:port text that a gRPC channel takes, or
 * refuses it. A row with a target expects success and exactly that text, while a row without one
 * expects an error that quotes the URL.
 */
#include "client/node_address.hpp"

#include <gtest/gtest.h>

namespace corvane::client {
namespace {

struct AddressCase {
    const char* url;
    const char* target;  // nullptr: refused
};

class GrpcTarget : public ::testing::TestWithParam<AddressCase> {};

TEST_P(GrpcTarget, TurnsANodeUrlIntoAChannelTarget) {
    const AddressCase& c = GetParam();
    Result<std::string> target = grpc_target(c.url);
    if (c.target == nullptr) {
        // The streamed value is evaluated only if the assertion fails, which is just when target
        // holds one.
        ASSERT_FALSE(target) << target.value();
        EXPECT_NE(target.error().text.find(c.url), std::string::npos);
    } else {
        ASSERT_TRUE(target) << target.error().text;
        EXPECT_EQ(target.value(), c.target);
    }
}

// Refused are a missing or different scheme, an empty host, a missing port, a port outside 1 to
// 65535 or with trailing characters, and a path. An IPv6 host needs both brackets, since in
// ::1:18110 the last group could belong to the address as well as be a port.
INSTANTIATE_TEST_SUITE_P(Urls, GrpcTarget,
                         ::testing::Values(AddressCase{"grpc://127.0.0.1:18110", "127.0.0.1:18110"},
                                           AddressCase{"grpc://[::1]:18210", "[::1]:18210"},
                                           AddressCase{"grpc://node.example:1", "node.example:1"},
                                           AddressCase{"127.0.0.1:18110", nullptr},
                                           AddressCase{"http://127.0.0.1:18110", nullptr},
                                           AddressCase{"grpc://127.0.0.1", nullptr},
                                           AddressCase{"grpc://:18110", nullptr},
                                           AddressCase{"grpc://127.0.0.1:", nullptr},
                                           AddressCase{"grpc://127.0.0.1:0", nullptr},
                                           AddressCase{"grpc://127.0.0.1:65536", nullptr},
                                           AddressCase{"grpc://127.0.0.1:80x", nullptr},
                                           AddressCase{"grpc://::1:18110", nullptr},
                                           AddressCase{"grpc://[::1:18110", nullptr},
                                           AddressCase{"grpc://host/path:1", nullptr}));

}  // namespace
}  // namespace corvane::client
