// The --metrics value: where the endpoint binds, and that a bare port never leaves loopback.

#include "metrics/listen_address.hpp"

#include <gtest/gtest.h>

namespace corvane::metrics {
namespace {

TEST(MetricsListenAddress, BindsWhereTheUserSaysAndABarePortOnLoopback) {
    struct Case {
        const char* text;
        const char* bind;  // nullptr: refused
    };
    const Case cases[] = {
        {"9464", "127.0.0.1:9464"},
        {"1", "127.0.0.1:1"},
        {"65535", "127.0.0.1:65535"},
        {"127.0.0.1:9464", "127.0.0.1:9464"},
        {"0.0.0.0:9464", "0.0.0.0:9464"},
        {"[::1]:9464", "[::1]:9464"},
        {"[::]:9464", "[::]:9464"},
        {"0", nullptr},
        {"65536", nullptr},
        {"127.0.0.1:0", nullptr},
        {"127.0.0.1:", nullptr},
        {"127.0.0.1", nullptr},
        {"localhost:9464", nullptr},
        {"::1:9464", nullptr},
        {"[::1]", nullptr},
        {"[127.0.0.1]:9464", nullptr},
        {"127.0.0.1:+80", nullptr},
        {"127.0.0.1:80x", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const Result<ListenAddress> parsed = parse_listen_address(c.text);
        if (c.bind == nullptr) {
            ASSERT_FALSE(parsed.ok()) << c.text;
            EXPECT_NE(parsed.error().text.find(std::string("'") + c.text + "'"), std::string::npos)
                << parsed.error().text;
        } else {
            ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().text;
            EXPECT_EQ(parsed->bind_text(), c.bind) << c.text;
        }
    }
}

}  // namespace
}  // namespace corvane::metrics
