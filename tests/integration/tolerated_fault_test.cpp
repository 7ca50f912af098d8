// Node-side errors that the miner logs and lives with: the connection stays open and mining goes
// on (on the job it already had, where the node sends no new one).

#include <gtest/gtest.h>

#include "harness.hpp"

namespace corvane::integration {
namespace {

struct ToleratedFault {
    const char* name;
    const char* fault;
    std::uint64_t fault_after;
    std::optional<std::uint64_t> oversize_bytes;
    std::string line;  // the miner's message, from its start
    const char* level;
    bool logged_once;          // one message only, or one per faulty answer
    const char* mining_proof;  // a node line that shows mining went on after the fault
};

const ToleratedFault kToleratedFaults[] = {
    {"TemplateError",
     "template-error",
     2,
     {},
     "GetTemplate returned with an error: RpcError { message: \"corvane-testnode cannot build a "
     "template\" }",
     "WARN",
     false,
     "submit: valid"},
    {"NoBlockNoError",
     "no-block",
     2,
     {},
     "No block and No Error!",
     "ERROR",
     false,
     "submit: valid"},
    {"RejectedSubmissions",
     "reject-submissions",
     0,
     {},
     "Failed submitting block: RpcError { message: \"corvane-testnode rejects every block\" }",
     "WARN",
     false,
     "submit: valid"},
    {"RegistrationError",
     "register-error",
     0,
     {},
     "Failed registering for new template notifications: RpcError { message: \"corvane-testnode "
     "cannot notify\" }",
     "ERROR",
     true,
     "submit: valid"},
    {"EmptyEnvelope",
     "empty-payload",
     2,
     {},
     "zadaduda message payload is empty",
     "WARN",
     true,
     "submit: valid"},
    {"UnknownMessage",
     "unknown-message",
     2,
     {},
     "Got unknown msg: BlockAddedNotification(",
     "INFO",
     true,
     "submit: valid"},
    {"MessageOfExactly4MiB", "oversize", 2, 4 * 1024 * 1024,
     "Zadaduda version: corvane-testnode-oversize", "INFO", true, "submit: valid"},
};

void PrintTo(const ToleratedFault& c, std::ostream* os) {
    *os << c.name;
}

class EndToEndToleratedFault : public ::testing::TestWithParam<ToleratedFault> {};

TEST_P(EndToEndToleratedFault, LogsAndKeepsMiningOnTheSameConnection) {
    const ToleratedFault& c = GetParam();
    TestNode node({.difficulty = 48,
                   .notify_every_ms = 700,
                   .fault = c.fault,
                   .fault_after = c.fault_after,
                   .oversize_bytes = c.oversize_bytes});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 1);

    const auto logged = miner.log().wait_for(message_starts_with(c.line), 40s);
    ASSERT_TRUE(logged.has_value()) << node_and_miner_logs(node, miner);
    const auto rec = parse_log_line(miner.log().lines()[*logged].text);
    EXPECT_EQ(rec->level, c.level);
    EXPECT_EQ(rec->target, "corvane_miner::client");

    // Mining goes on after the fault, on the same call.
    const auto fault_at = miner.log().lines()[*logged].at;
    bool mined_after = false;
    for (auto deadline = Clock::now() + 60s; !mined_after && Clock::now() < deadline;) {
        node.out().wait_count(node_event(1, c.mining_proof),
                              node.out().count(node_event(1, c.mining_proof)) + 1, 5s);
        for (const auto& l : node.out().lines())
            if (l.at > fault_at && node_event(1, c.mining_proof)(l.text)) mined_after = true;
    }
    EXPECT_TRUE(mined_after) << node_and_miner_logs(node, miner);

    if (!c.logged_once) {
        // Every faulty answer is logged: wait for a second one.
        EXPECT_GE(miner.log().wait_count(message_starts_with(c.line), 2, 30s), 2u)
            << miner.log().dump();
    } else {
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(miner.log().count(message_starts_with(c.line)), 1u) << miner.log().dump();
    }
    EXPECT_EQ(miner.log().count(message_starts_with("Disconnected from corvaned")), 0u)
        << miner.log().dump();
    EXPECT_EQ(node.out().count(node_event(2, "open")), 0u);
    EXPECT_EQ(node.out().count(contains("submit: invalid")), 0u) << node.out().dump();
    EXPECT_TRUE(miner.process().running());
}

INSTANTIATE_TEST_SUITE_P(Faults, EndToEndToleratedFault, ::testing::ValuesIn(kToleratedFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::integration
