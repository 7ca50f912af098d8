// The devfund share: which template requests pay the devfund address, counted anew on every
// connection, and the devfund line once per connection.

#include <gtest/gtest.h>

#include "harness.hpp"

namespace corvane::integration {
namespace {

// Pay addresses of the template requests of one call, in order.
std::vector<std::string> pay_addresses(const LineLog& node, int conn) {
    const std::string prefix =
        "conn " + std::to_string(conn) + " recv GetBlockTemplateRequest pay_address=\"";
    std::vector<std::string> out;
    for (const auto& l : node.lines())
        if (l.text.rfind(prefix, 0) == 0)
            out.push_back(
                l.text.substr(prefix.size(), l.text.find('"', prefix.size()) - prefix.size()));
    return out;
}

TEST(EndToEndDevfund, CountedRequestsPayTheDevfundFirstOnEveryConnection) {
    // 0.05 %: the first 5 counted requests of every 10,000 pay the devfund. The first call ends
    // cleanly after 12 templates, so the second connection shows the count starting again.
    TestNode node({.difficulty = 1'000'000'000,
                   .notify_every_ms = 120,
                   .fault = "end-clean",
                   .fault_after = 12,
                   .fault_connections = 1});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 1, {"--devfund", kDevfundAddress, "--devfund-percent", "0.05"});

    ASSERT_EQ(node.out().wait_count(node_event(2, "recv GetBlockTemplateRequest"), 10, 60s), 10u)
        << node_and_miner_logs(node, miner);

    std::vector<std::string> expected(
        1, kMiningAddress);  // the request made on connect is not counted
    expected.insert(expected.end(), 5, kDevfundAddress);
    expected.insert(expected.end(), 4, kMiningAddress);

    const auto first = pay_addresses(node.out(), 1);
    ASSERT_EQ(first.size(), 13u) << node.out().dump();  // 12 answered, the 13th ends the call
    std::vector<std::string> first_expected = expected;
    first_expected.insert(first_expected.end(), 3, kMiningAddress);
    EXPECT_EQ(first, first_expected);

    auto second = pay_addresses(node.out(), 2);
    second.resize(10);
    EXPECT_EQ(second, expected);

    const std::string devfund_line =
        std::string("devfund enabled, mining 0.05% of the time to devfund address: ") +
        kDevfundAddress + " ";
    EXPECT_EQ(miner.log().count(message_is(devfund_line)), 2u) << miner.log().dump();
    EXPECT_EQ(miner.log().count(message_starts_with("Launching: ")), 2u);
}

}  // namespace
}  // namespace corvane::integration
