// Faults that end the connection: the miner logs why (or nothing, for a clean end), tears the
// connection down, waits 10 seconds, connects again and mines again. Never a crash.

#include <gtest/gtest.h>

#include "harness.hpp"

namespace corvane::integration {
namespace {

// One row per way of ending the stream. `fault` is passed as text to the node's `--fault` option,
// and `name` becomes part of the test's name, so it must be unique and made of plain letters and
// digits, as GoogleTest requires.
struct EndingFault {
    const char* name;
    const char* fault;
    // When empty, the option is left off the node's command line.
    std::optional<std::uint64_t> oversize_bytes;
    // The miner's line, or nothing for a clean end.
    std::optional<std::string> disconnect_starts_with;
};

const EndingFault kEndingFaults[] = {
    {"NoHeader", "no-header", {}, "Disconnected from corvaned: Header is missing. Retrying"},
    {"BadHashField",
     "bad-hash",
     {},
     "Disconnected from corvaned: Invalid header: hash_merkle_root"},
    {"VersionOverflow",
     "version-overflow",
     {},
     "Disconnected from corvaned: Invalid header: version"},
    {"BlueWorkOverflow",
     "blue-work-overflow",
     {},
     "Disconnected from corvaned: Invalid header: blue_work"},
    {"GetBlockError",
     "get-block-error",
     {},
     "Disconnected from corvaned: corvane-testnode has no such block. Retrying"},
    {"DropWithErrorStatus",
     "drop-error",
     {},
     "Disconnected from corvaned: corvane-testnode dropped the stream"},
    {"UndecodableMessage", "undecodable", {}, "Disconnected from corvaned: "},
    {"MessageOneByteOver4MiB", "oversize", 4 * 1024 * 1024 + 1, "Disconnected from corvaned: "},
    {"CleanEnd", "end-clean", {}, std::nullopt},
};

void PrintTo(const EndingFault& c, std::ostream* os) {
    *os << c.name;
}

class EndToEndConnectionFault : public ::testing::TestWithParam<EndingFault> {};

TEST_P(EndToEndConnectionFault, ReconnectsAfterTenSecondsAndMinesAgain) {
    const EndingFault& c = GetParam();
    // Two good templates first, so the miner is mining when the fault comes; only the first call
    // is faulted, so the second connection shows that mining goes on.
    TestNode node({.difficulty = 48,
                   .notify_every_ms = 1000,
                   .fault = c.fault,
                   .fault_after = 2,
                   .fault_connections = 1,
                   .oversize_bytes = c.oversize_bytes});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 1);

    const auto closed = node.out().wait_for(node_event(1, "closed"), 40s);
    ASSERT_TRUE(closed.has_value()) << node_and_miner_logs(node, miner);
    const auto closed_at = node.out().lines()[*closed].at;
    const auto reopened = node.out().wait_for(node_event(2, "open"), 30s);
    ASSERT_TRUE(reopened.has_value()) << node_and_miner_logs(node, miner);
    const auto wait = node.out().lines()[*reopened].at - closed_at;
    EXPECT_GT(wait, 9s);
    EXPECT_LT(wait, 16s);

    ASSERT_TRUE(node.out().wait_for(node_event(2, "submit: valid"), 60s).has_value())
        << node_and_miner_logs(node, miner);
    EXPECT_TRUE(miner.process().running());
    EXPECT_EQ(miner.log().count(message_starts_with("Launching: ")), 2u);
    EXPECT_EQ(received_on(node.out(), 1, 4), expected_opening());
    EXPECT_EQ(received_on(node.out(), 2, 4), expected_opening());
    EXPECT_EQ(node.out().count(contains("submit: invalid")), 0u) << node.out().dump();

    const auto disconnects = miner.log().count(message_starts_with("Disconnected from corvaned"));
    if (c.disconnect_starts_with) {
        EXPECT_EQ(disconnects, 1u) << miner.log().dump();
        EXPECT_EQ(miner.log().count(message_starts_with(*c.disconnect_starts_with)), 1u)
            << miner.log().dump();
        for (const auto& l : miner.log().lines()) {
            const auto r = parse_log_line(l.text);
            if (r && r->message.rfind("Disconnected from corvaned: ", 0) == 0) {
                EXPECT_EQ(r->level, "WARN");
                EXPECT_EQ(r->target, "corvane_miner");
                EXPECT_TRUE(r->message.ends_with(". Retrying")) << r->message;
                EXPECT_GT(r->message.size(),
                          std::string("Disconnected from corvaned: . Retrying").size());
            }
        }
    } else {
        EXPECT_EQ(disconnects, 0u) << miner.log().dump();
    }
}

// The last argument names each case after its row, which gives test names ending in "/NoHeader" or
// "/CleanEnd".
INSTANTIATE_TEST_SUITE_P(Faults, EndToEndConnectionFault, ::testing::ValuesIn(kEndingFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::integration
