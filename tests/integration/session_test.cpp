// A healthy node: what the miner asks for on a connection, and the blocks it finds and submits.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "harness.hpp"

namespace corvane::integration {
namespace {

const std::string kTemplateRequestForMiner =
    std::string("recv GetBlockTemplateRequest pay_address=\"") + kMiningAddress +
    "\" extra_data=\"0.3.17\"";

TEST(EndToEndSession, RequestsOnConnectThenOneTemplateRequestPerNotification) {
    TestNode node({.difficulty = 1'000'000'000, .notify_every_ms = 400});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 1);

    ASSERT_EQ(node.out().wait_count(node_event(1, "send NewBlockTemplateNotification"), 6, 30s), 6u)
        << node_and_miner_logs(node, miner);
    // Give the request for the last notification time to arrive.
    std::this_thread::sleep_for(300ms);

    std::vector<std::string> received;
    std::vector<std::string> after_register;  // notifications and template requests, in order
    for (const auto& l : node.out().lines()) {
        const bool registered = received.size() >= 4;
        if (registered && l.text.rfind("conn 1 recv GetBlockTemplateRequest", 0) == 0)
            after_register.push_back("request");
        if (registered && l.text.rfind("conn 1 send NewBlockTemplateNotification", 0) == 0)
            after_register.push_back("notification");
        if (l.text.rfind("conn 1 recv ", 0) == 0) received.push_back(l.text.substr(7));
    }
    ASSERT_GE(received.size(), 4u) << node_and_miner_logs(node, miner);
    EXPECT_EQ(received_on(node.out(), 1, 4), expected_opening());
    for (std::size_t i = 4; i < received.size(); ++i)
        EXPECT_EQ(received[i], kTemplateRequestForMiner);

    // Every notification is answered by exactly one template request before the next one.
    ASSERT_GE(after_register.size(), 10u) << node_and_miner_logs(node, miner);
    for (std::size_t i = 0; i + 1 < after_register.size(); i += 2) {
        EXPECT_EQ(after_register[i], "notification") << "at " << i << "\n" << node.out().dump();
        EXPECT_EQ(after_register[i + 1], "request") << "at " << i + 1 << "\n" << node.out().dump();
    }

    EXPECT_EQ(miner.log().count(message_starts_with("Zadaduda version: corvane-testnode")), 1u);
    EXPECT_EQ(miner.log().count(message_is("Registered for new template notifications")), 1u);
    EXPECT_EQ(miner.log().count(message_is("Launching: 1 cpu miners")), 1u);
    EXPECT_TRUE(miner.process().running());
}

TEST(EndToEndSession, FoundBlocksAreSubmittedValidAndLoggedWithTheirHash) {
    TestNode node({.difficulty = 48, .notify_every_ms = 700});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 2);

    ASSERT_GE(miner.log().wait_count(message_is("Block submitted successfully!"), 5, 60s), 5u)
        << node_and_miner_logs(node, miner);

    // Every block the node received was logged by the miner under the hash of its header. The
    // node's lines reach the test through a pipe of their own, so they may still be on their way.
    ASSERT_GE(node.out().wait_count(contains("submit: valid hash="), 5, 10s), 5u)
        << node.out().dump();
    const auto valid = values_after(node.out(), "submit: valid hash=");
    ASSERT_GE(valid.size(), 5u);
    for (const auto& h : valid) {
        EXPECT_TRUE(miner.log().wait_for(message_is("Found a block: " + h), 5s).has_value())
            << "the node received " << h << " but the miner never logged it\n"
            << node_and_miner_logs(node, miner);
    }
    EXPECT_EQ(node.out().count(contains("submit: invalid")), 0u) << node.out().dump();
    EXPECT_EQ(miner.log().count(message_starts_with("Failed submitting block: ")), 0u);

    const std::regex hash_line("Found a block: [0-9a-f]{64}");
    for (const auto& h : values_after(miner.log(), "Found a block: "))
        EXPECT_TRUE(std::regex_match("Found a block: " + h, hash_line)) << h;

    // The rate report comes 10 s after start with two decimals and a unit.
    const auto rate = miner.log().wait_for(message_starts_with("Current hashrate is: "), 20s);
    ASSERT_TRUE(rate.has_value()) << miner.log().dump();
    const auto rec = parse_log_line(miner.log().lines()[*rate].text);
    EXPECT_TRUE(std::regex_match(
        rec->message, std::regex(R"(Current hashrate is: \d+\.\d\d (hash/s|Khash/s|Mhash/s))")))
        << rec->message;
    EXPECT_EQ(rec->target, "corvane_miner::miner");
    EXPECT_EQ(miner.log().count(message_starts_with("Disconnected from corvaned")), 0u);
}

}  // namespace
}  // namespace corvane::integration
