#include "client/message_handler.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "protowire/envelope.hpp"
#include "protowire/render.hpp"
#include "support/log_capture.hpp"

namespace corvane::client {
namespace {

using protowire::ZadadudaMessage;

// Records what the handler hands to the miner.
struct RecordingSink : miner::TemplateSink {
    // An empty optional in the list means the sink was called without a block, which is a
    // different outcome from an empty list, where it was not called at all.
    std::vector<std::optional<protowire::RpcBlock>> calls;
    // When set, handle_template returns this error, but only after recording the call.
    std::optional<Error> fail_with;

    Status handle_template(std::optional<protowire::RpcBlock> block) override {
        calls.push_back(std::move(block));
        if (fail_with) return *fail_with;
        return {};
    }
};

// Only the version is set. It works as a marker by which a test recognises the block it sent.
protowire::RpcBlock block_with_version(unsigned version) {
    protowire::RpcBlock block;
    block.mutable_header()->set_version(version);
    return block;
}

protowire::RpcError rpc_error(const std::string& text) {
    protowire::RpcError e;
    e.set_message(text);
    return e;
}

// The flags are independent, so a response can carry both a block and an error, or neither. A
// false flag leaves the submessage absent rather than present and empty, and the handler's choice
// depends on that difference.
ZadadudaMessage template_response(bool block, bool synced, bool error) {
    protowire::GetBlockTemplateResponseMessage r;
    if (block) *r.mutable_block() = block_with_version(7);
    r.set_is_synced(synced);
    if (error) *r.mutable_error() = rpc_error("no pay address");
    return protowire::wrap(std::move(r));
}

struct HandlerFixture : ::testing::Test {
    // Must stay above handler, whose initialiser builds a sender from it. The capacity of 16
    // leaves room for the requests a test makes before it pops, since a send on a full queue would
    // block the only thread.
    std::shared_ptr<OutboundQueue> queue = std::make_shared<OutboundQueue>(16);
    MessageHandler handler{OutboundSender(queue), "corvane:miner", false};
    RecordingSink sink;
    testing::LogCapture logs;
};

// Every row of the template-response table: what reaches the miner and what is logged.
struct TemplateCase {
    const char* name;
    bool block, synced, error, mine_when_not_synced;
    // kNone: the sink is not called. kBlock: it is called with the block. kNothing: it is called
    // with an empty optional.
    enum { kNone, kBlock, kNothing } handed;
    const char* level;  // of the one expected log line, or nullptr
    // When null, the log has to stay empty and level is not read.
    const char* message;
};

class TemplateResponse : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateResponse, FollowsTheTable) {
    const TemplateCase& c = GetParam();
    auto queue = std::make_shared<OutboundQueue>(4);
    MessageHandler handler(OutboundSender(queue), "corvane:miner", c.mine_when_not_synced);
    RecordingSink sink;
    testing::LogCapture logs;

    // Success is expected for the rows with an error too: an error reported inside a template
    // response is logged, and the connection goes on.
    ASSERT_TRUE(handler.handle_message(template_response(c.block, c.synced, c.error), sink));

    switch (c.handed) {
        case TemplateCase::kNone:
            EXPECT_TRUE(sink.calls.empty());
            break;
        case TemplateCase::kBlock:
            ASSERT_EQ(sink.calls.size(), 1u);
            ASSERT_TRUE(sink.calls[0].has_value());
            // 7 is the version that template_response gives its block, so this shows that the
            // node's own block was passed on.
            EXPECT_EQ(sink.calls[0]->header().version(), 7u);
            break;
        case TemplateCase::kNothing:
            ASSERT_EQ(sink.calls.size(), 1u);
            EXPECT_FALSE(sink.calls[0].has_value());
            break;
    }
    const auto records = logs.records();
    if (c.message == nullptr) {
        EXPECT_TRUE(records.empty());
    } else {
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, c.level);
        EXPECT_EQ(records[0].target, "corvane_miner::client");
        EXPECT_EQ(records[0].message, c.message);
    }
    // A template response is answered with no message to the node, whatever its outcome.
    EXPECT_EQ(queue->size(), 0u);
}

// Quotes the error text set in template_response, so the two have to change together.
constexpr const char* kTemplateError =
    "GetTemplate returned with an error: RpcError { message: \"no pay address\" }";

// The rows fix an order of precedence. An error wins over everything, even a synced block. Without
// an error, a block is handed on if the node is synced or mining while unsynced was asked for. An
// unsynced node otherwise leads to a call with nothing, and asking to mine while unsynced does not
// help when there is no block. Synced with neither block nor error is logged as an error and does
// not reach the sink.
INSTANTIATE_TEST_SUITE_P(
    Rows, TemplateResponse,
    ::testing::Values(TemplateCase{"SyncedBlock", true, true, false, false, TemplateCase::kBlock,
                                   nullptr, nullptr},
                      TemplateCase{"UnsyncedBlockMinedWhenAsked", true, false, false, true,
                                   TemplateCase::kBlock, nullptr, nullptr},
                      TemplateCase{"UnsyncedBlockDropped", true, false, false, false,
                                   TemplateCase::kNothing, nullptr, nullptr},
                      TemplateCase{"UnsyncedNoBlock", false, false, false, true,
                                   TemplateCase::kNothing, nullptr, nullptr},
                      TemplateCase{"ErrorWithBlock", true, true, true, false, TemplateCase::kNone,
                                   "WARN", kTemplateError},
                      TemplateCase{"ErrorUnsynced", true, false, true, true, TemplateCase::kNone,
                                   "WARN", kTemplateError},
                      TemplateCase{"NoBlockNoError", false, true, false, false, TemplateCase::kNone,
                                   "ERROR", "No block and No Error!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandlerFixture, MinerErrorEndsTheConnection) {
    sink.fail_with = Error{"Header is missing"};
    // The response is synced and has a block, so the sink is certain to be called. Its error has
    // to come back with the text unchanged.
    Status s = handler.handle_message(template_response(true, true, false), sink);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text, "Header is missing");
}

// The other members: the log line each one produces and whether the connection goes on.
struct MemberCase {
    const char* name;
    // A function instead of a ready message, so that the message is built inside the running test.
    // The lambdas in the table convert to it because they capture nothing.
    ZadadudaMessage (*make)();
    const char* level;
    // Gets the handled message, so that a row can render it for comparison instead of spelling out
    // the whole text.
    std::string (*expected)(const ZadadudaMessage&);
};

class OtherMembers : public ::testing::TestWithParam<MemberCase> {};

TEST_P(OtherMembers, LogOneLineAndGoOn) {
    const MemberCase& c = GetParam();
    auto queue = std::make_shared<OutboundQueue>(4);
    MessageHandler handler(OutboundSender(queue), "corvane:miner", false);
    RecordingSink sink;
    testing::LogCapture logs;
    const ZadadudaMessage message = c.make();

    ASSERT_TRUE(handler.handle_message(message, sink));
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, c.level);
    EXPECT_EQ(records[0].target, "corvane_miner::client");
    EXPECT_EQ(records[0].message, c.expected(message));
    // Holds for the row whose message carries an added block too: that block is not a template and
    // must not reach the miner.
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(queue->size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OtherMembers,
    ::testing::Values(
        MemberCase{
            "SubmitAccepted",
            [] {
                protowire::SubmitBlockResponseMessage r;
                r.set_reject_reason(protowire::BlockInvalid);  // not looked at
                return protowire::wrap(std::move(r));
            },
            "INFO",
            [](const ZadadudaMessage&) { return std::string("Block submitted successfully!"); }},
        MemberCase{"SubmitFailed",
                   [] {
                       protowire::SubmitBlockResponseMessage r;
                       *r.mutable_error() = rpc_error("bad block");
                       return protowire::wrap(std::move(r));
                   },
                   "WARN",
                   [](const ZadadudaMessage&) {
                       return std::string(
                           "Failed submitting block: RpcError { message: \"bad block\" }");
                   }},
        MemberCase{"GetBlockWithoutError",
                   [] {
                       // Only the block is set. The same response with an error is not logged but
                       // ends the connection, which is why that case has its own test below.
                       protowire::GetBlockResponseMessage r;
                       *r.mutable_block() = block_with_version(3);
                       return protowire::wrap(std::move(r));
                   },
                   "INFO",
                   [](const ZadadudaMessage& m) {
                       return "Get block response: " + protowire::render(m.getblockresponse());
                   }},
        MemberCase{"GetInfo",
                   [] {
                       protowire::GetInfoResponseMessage r;
                       r.set_server_version("0.12.1");
                       r.set_is_synced(true);
                       return protowire::wrap(std::move(r));
                   },
                   "INFO",
                   [](const ZadadudaMessage&) { return std::string("Zadaduda version: 0.12.1"); }},
        MemberCase{
            "Registered",
            [] { return protowire::wrap(protowire::NotifyNewBlockTemplateResponseMessage{}); },
            "INFO",
            [](const ZadadudaMessage&) {
                return std::string("Registered for new template notifications");
            }},
        MemberCase{"RegistrationFailed",
                   [] {
                       protowire::NotifyNewBlockTemplateResponseMessage r;
                       *r.mutable_error() = rpc_error("not now");
                       return protowire::wrap(std::move(r));
                   },
                   "ERROR",
                   [](const ZadadudaMessage&) {
                       return std::string(
                           "Failed registering for new template notifications: RpcError { message: "
                           "\"not now\" }");
                   }},
        MemberCase{"BlockAddedIsNotATrigger",
                   [] {
                       // Unlike a new-template notification, this one leaves the queue empty and
                       // is logged as an unknown message.
                       protowire::BlockAddedNotificationMessage r;
                       *r.mutable_block() = block_with_version(1);
                       return protowire::wrap(std::move(r));
                   },
                   "INFO",
                   [](const ZadadudaMessage& m) {
                       // Without this check the row would only compare render_member with itself.
                       // The prefix ties the result to the member's real name.
                       EXPECT_TRUE(
                           protowire::render_member(m).starts_with("BlockAddedNotification("));
                       return "Got unknown msg: " + protowire::render_member(m);
                   }},
        MemberCase{"CatalogueMemberWithoutBody",
                   [] {
                       ZadadudaMessage m;
                       // Calling the mutable accessor is enough to select this member of the
                       // oneof. The body stays empty, yet the envelope counts as having a payload.
                       m.mutable_getcoinsupplyrequest();
                       return m;
                   },
                   "INFO",
                   [](const ZadadudaMessage& m) {
                       return "Got unknown msg: " + protowire::render_member(m);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the node's error becomes the returned status and nothing is logged, whereas errors in
// submit, template and registration responses are logged and the connection goes on.
TEST_F(HandlerFixture, GetBlockErrorEndsTheConnectionWithItsMessage) {
    protowire::GetBlockResponseMessage r;
    *r.mutable_error() = rpc_error("block not found");
    Status s = handler.handle_message(protowire::wrap(std::move(r)), sink);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text, "block not found");
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(HandlerFixture, EveryNotificationRequestsATemplate) {
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(handler.handle_message(
            protowire::wrap(protowire::NewBlockTemplateNotificationMessage{}), sink));
    // One request for each of the three notifications: none is merged with an earlier one that is
    // still waiting in the queue. No devfund was added, so all three pay the miner.
    EXPECT_EQ(handler.template_counter(), 3u);
    ASSERT_EQ(queue->size(), 3u);
    for (int i = 0; i < 3; ++i) {
        auto m = queue->pop();
        ASSERT_EQ(m->payload_case(), ZadadudaMessage::kGetBlockTemplateRequest);
        EXPECT_EQ(m->getblocktemplaterequest().pay_address(), "corvane:miner");
        EXPECT_EQ(m->getblocktemplaterequest().extra_data(), "0.3.17");
    }
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(HandlerFixture, NotificationOnAClosedQueueEndsTheConnection) {
    queue->close();
    Status s = handler.handle_message(
        protowire::wrap(protowire::NewBlockTemplateNotificationMessage{}), sink);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text, "channel closed");
    // The request counts although its send failed, so the counter tells how many requests were
    // attempted, not how many were queued.
    EXPECT_EQ(handler.template_counter(), 1u);
}

}  // namespace
}  // namespace corvane::client
