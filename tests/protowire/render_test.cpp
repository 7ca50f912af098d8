// The log-line rendering of messages, checked as exact text on small fixtures.

#include "protowire/render.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "protowire/envelope.hpp"

namespace protowire {
namespace {

using namespace std::string_literals;

RpcError error_of(std::string text) {
    RpcError error;
    error.set_message(std::move(text));
    return error;
}

TEST(Render, RpcErrorAndMessagesWithoutFields) {
    EXPECT_EQ(render(error_of("bad address")), R"(RpcError { message: "bad address" })");
    // A message type without fields renders as its bare name, with no braces. Fields that exist
    // but are unset are still printed with their defaults, as the template request shows.
    EXPECT_EQ(render(GetInfoRequestMessage{}), "GetInfoRequestMessage");
    EXPECT_EQ(render(GetBlockTemplateRequestMessage{}),
              R"(GetBlockTemplateRequestMessage { pay_address: "", extra_data: "" })");
}

TEST(Render, EscapesQuotesBackslashesAndControlCharacters) {
    // The s suffix matters: it makes a std::string that includes the \0 in the middle, where a
    // plain literal converted to a string would end. C2 85 is the control character U+0085 and is
    // escaped by code point, while é and € are printable and pass through.
    EXPECT_EQ(render(error_of("say \"hi\" \\ now\n\ttab\r\x01\x1b[31m\x7f\0end"
                              "\xc2\x85 caf\xc3\xa9 \xe2\x82\xac"s)),
              R"(RpcError { message: "say \"hi\" \\ now\n\ttab\r\u{1}\u{1b}[31m\u{7f}\0end)"
              R"(\u{85} café €" })");
    // Text that is not UTF-8 can only come from our own side; it still renders readably.
    EXPECT_EQ(render(error_of("a\xff")), R"(RpcError { message: "a\xff" })");
}

TEST(Render, RejectReasonByNameOrNumber) {
    // 7 and -1 have no name in the enum. The field keeps such numbers, since a newer node could
    // send them, and they render as plain digits in place of a name.
    const std::pair<int, const char*> cases[] = {
        {0, "None"}, {1, "BlockInvalid"}, {2, "IsInIbd"}, {7, "7"}, {-1, "-1"}};
    for (const auto& [value, text] : cases) {
        SubmitBlockResponseMessage response;
        response.set_reject_reason(static_cast<RejectReason>(value));
        EXPECT_EQ(render(response), std::string("SubmitBlockResponseMessage { reject_reason: ") +
                                        text + ", error: None }");
    }
}

TEST(Render, DoublesInShortestRoundTripForm) {
    // Pairs of values fix where the form changes. 9999999999999998.0 is the last double below 1e16
    // and stays decimal, while 1e16 switches to an exponent; at the small end 0.0001 stays and
    // 1e-5 switches. Whole numbers get ".0" in decimal form but not before an exponent. 5e-324 and
    // the maximum cover the ends of the range.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},
        {0.5, "0.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {-2.25, "-2.25"},
        {123456789012345.6, "123456789012345.6"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1.5e300, "1.5e300"},
        {0.0001, "0.0001"},
        {1e-5, "1e-5"},
        {-2.5e-7, "-2.5e-7"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [value, text] : cases) {
        RpcBlockVerboseData data;
        data.set_difficulty(value);
        const std::string rendered = render(data);
        // The field name in front and the comma behind anchor the number on both sides; without
        // the comma, "1.0" would also be found inside "1.05".
        EXPECT_NE(rendered.find(std::string(", difficulty: ") + text + ", "), std::string::npos)
            << text << " in " << rendered;
    }
}

// A mix of set, empty and missing parts in one fixture. Missing messages must print as None,
// present ones as Some(...), and empty lists as [], with the fields in the same order whether set
// or not.
TEST(Render, WholeGetBlockResponse) {
    GetBlockResponseMessage response;
    RpcBlock& block = *response.mutable_block();
    auto* h = block.mutable_header();
    h->set_version(1);
    h->add_parents()->add_parent_hashes("aa");
    h->mutable_parents(0)->add_parent_hashes("bb");
    // A level without hashes still takes its place in the list, so the number of levels can be
    // read from the log.
    h->add_parents();
    h->set_hash_merkle_root("01");
    h->set_timestamp(-5);
    h->set_bits(486604799);
    // Must print as 18446744073709551615; a signed conversion would show -1.
    h->set_nonce(UINT64_MAX);
    h->set_blue_work("ff");
    h->set_blue_score(3);
    auto* tx = block.add_transactions();
    // Calling the mutable accessor is enough to make the part present. Its type has no fields, so
    // it renders as Some(RpcTransactionInputVerboseData), while the input's unset outpoint gives
    // None.
    tx->add_inputs()->mutable_verbose_data();
    tx->add_outputs()->set_amount(10);
    block.mutable_verbose_data()->set_is_chain_block(true);
    block.mutable_verbose_data()->add_children_hashes("cc");

    EXPECT_EQ(
        render(response),
        "GetBlockResponseMessage { block: Some(RpcBlock { header: Some(RpcBlockHeader { "
        "version: 1, parents: [RpcBlockLevelParents { parent_hashes: [\"aa\", \"bb\"] }, "
        "RpcBlockLevelParents { parent_hashes: [] }], hash_merkle_root: \"01\", "
        "accepted_id_merkle_root: \"\", utxo_commitment: \"\", timestamp: -5, bits: 486604799, "
        "nonce: 18446744073709551615, daa_score: 0, blue_work: \"ff\", pruning_point: \"\", "
        "blue_score: 3 }), transactions: [RpcTransaction { version: 0, inputs: "
        "[RpcTransactionInput { previous_outpoint: None, signature_script: \"\", sequence: 0, "
        "sig_op_count: 0, verbose_data: Some(RpcTransactionInputVerboseData) }], outputs: "
        "[RpcTransactionOutput { amount: 10, script_public_key: None, verbose_data: None }], "
        "lock_time: 0, subnetwork_id: \"\", gas: 0, payload: \"\", verbose_data: None }], "
        "verbose_data: Some(RpcBlockVerboseData { hash: \"\", difficulty: 0.0, "
        "selected_parent_hash: \"\", transaction_ids: [], is_header_only: false, blue_score: 0, "
        "children_hashes: [\"cc\"], merge_set_blues_hashes: [], merge_set_reds_hashes: [], "
        "is_chain_block: true }) }), error: None }");
}

TEST(Render, MembersAndEnvelopes) {
    BlockAddedNotificationMessage added;
    // Creates an empty block, so the output has Some(RpcBlock ...) with empty contents and not
    // block: None.
    added.mutable_block();
    const ZadadudaMessage envelope = wrap(std::move(added));
    EXPECT_EQ(member_name(envelope), "BlockAddedNotification");
    // The three functions nest: member_name gives the member without the "Message" suffix,
    // render_member adds the body in parentheses, and render wraps that in the envelope with Some.
    EXPECT_EQ(render_member(envelope),
              "BlockAddedNotification(BlockAddedNotificationMessage { block: Some(RpcBlock { "
              "header: None, transactions: [], verbose_data: None }) })");

    const ZadadudaMessage notification = wrap(NewBlockTemplateNotificationMessage{});
    EXPECT_EQ(render_member(notification),
              "NewBlockTemplateNotification(NewBlockTemplateNotificationMessage)");
    EXPECT_EQ(render(notification),
              "ZadadudaMessage { payload: Some(NewBlockTemplateNotification("
              "NewBlockTemplateNotificationMessage)) }");

    // With no payload the first two give an empty string, which a caller can test for, while
    // render still prints a complete envelope with None.
    EXPECT_EQ(member_name(ZadadudaMessage{}), "");
    EXPECT_EQ(render_member(ZadadudaMessage{}), "");
    EXPECT_EQ(render(ZadadudaMessage{}), "ZadadudaMessage { payload: None }");
}

}  // namespace
}  // namespace protowire
