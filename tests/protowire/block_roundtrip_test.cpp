// A template block travels from the node's encoding through decoding and back into a submission
// with every field the schema defines kept, and nothing else.

#include <google/protobuf/util/field_comparator.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "protowire/envelope.hpp"
#include "wire_bytes.hpp"

namespace protowire {
namespace {

using testing::hex_bytes;
using testing::to_hex;

// Every part of a block set, parents on two levels, a negative timestamp and a NaN difficulty.
RpcBlock full_block() {
    RpcBlock block;
    auto* h = block.mutable_header();
    h->set_version(1);
    // The first level gets two hashes and the second gets one, so a decoder that flattened the
    // levels or lost the grouping would be noticed.
    h->add_parents()->add_parent_hashes(std::string(64, '1'));
    h->mutable_parents(0)->add_parent_hashes(std::string(64, '2'));
    h->add_parents()->add_parent_hashes(std::string(64, '3'));
    h->set_hash_merkle_root(std::string(64, 'a'));
    h->set_accepted_id_merkle_root(std::string(64, 'b'));
    h->set_utxo_commitment(std::string(64, 'c'));
    h->set_timestamp(-1'700'000'000'000);
    h->set_bits(0x1d00ffff);
    h->set_nonce(0xfedcba9876543210ULL);
    h->set_daa_score(123456789);
    h->set_blue_work("1a2b3c4d5e");
    h->set_pruning_point(std::string(64, 'd'));
    h->set_blue_score(98765);

    auto* tx = block.add_transactions();
    tx->set_version(1);
    auto* in = tx->add_inputs();
    in->mutable_previous_outpoint()->set_transaction_id(std::string(64, 'e'));
    in->mutable_previous_outpoint()->set_index(3);
    in->set_signature_script("41ab");
    // The largest unsigned value needs all 64 bits, so narrowing or a signed detour on the way
    // would change it.
    in->set_sequence(UINT64_MAX);
    in->set_sig_op_count(1);
    in->mutable_verbose_data();  // present, no fields
    auto* out = tx->add_outputs();
    out->set_amount(50'000'000'000);
    out->mutable_script_public_key()->set_version(0);
    out->mutable_script_public_key()->set_script_public_key("20ffac");
    out->mutable_verbose_data()->set_script_public_key_type("pubkey");
    out->mutable_verbose_data()->set_script_public_key_address("corvane:qq");
    tx->set_lock_time(7);
    tx->set_subnetwork_id(std::string(40, '0'));
    tx->set_gas(9);
    tx->set_payload("c0ffee");
    auto* tv = tx->mutable_verbose_data();
    tv->set_transaction_id(std::string(64, 'f'));
    tv->set_hash(std::string(64, '9'));
    tv->set_mass(2036);
    tv->set_block_hash(std::string(64, '8'));
    tv->set_block_time(1'700'000'000'000);
    // Its encoding is an empty body, yet the element itself must be written. If it were skipped,
    // the block would come back with one transaction instead of two.
    block.add_transactions()->set_version(0);  // a transaction with nothing but defaults

    auto* v = block.mutable_verbose_data();
    v->set_hash(std::string(64, '7'));
    // NaN is not equal to itself, so a block holding it cannot be compared with a plain equality
    // check; equal_nan_aware exists for this field.
    v->set_difficulty(std::numeric_limits<double>::quiet_NaN());
    v->set_selected_parent_hash(std::string(64, '6'));
    v->add_transaction_ids(std::string(64, 'f'));
    v->set_is_header_only(true);
    v->set_blue_score(98765);
    v->add_children_hashes(std::string(64, '5'));
    v->add_merge_set_blues_hashes(std::string(64, '4'));
    v->add_merge_set_reds_hashes(std::string(64, '3'));
    v->set_is_chain_block(true);
    return block;
}

// Compares two messages field by field and writes the differences found into report, which the
// tests print on failure. NaN counts as equal to NaN here.
bool equal_nan_aware(const google::protobuf::Message& a, const google::protobuf::Message& b,
                     std::string* report) {
    // Declared before the differencer, which keeps only a pointer to it, so it is destroyed after
    // its user.
    google::protobuf::util::DefaultFieldComparator comparator;
    comparator.set_treat_nan_as_equal(true);
    google::protobuf::util::MessageDifferencer differ;
    differ.set_field_comparator(&comparator);
    // The report target has to be set before Compare runs, since Compare is what fills it.
    differ.ReportDifferencesToString(report);
    return differ.Compare(a, b);
}

// The starting bytes come from protobuf's own serializer, standing for the node. They are decoded,
// encoded by encode_envelope and decoded again, so a field lost in either direction shows up as a
// difference.
TEST(BlockRoundTrip, EveryFieldSurvivesDecodeEncodeDecode) {
    GetBlockTemplateResponseMessage response;
    *response.mutable_block() = full_block();
    response.set_is_synced(true);
    const std::string node_bytes = wrap(std::move(response)).SerializeAsString();

    auto first = decode_envelope(node_bytes);
    ASSERT_TRUE(first.ok()) << first.error().text;
    auto second = decode_envelope(encode_envelope(first.value()));
    ASSERT_TRUE(second.ok()) << second.error().text;

    std::string report;
    EXPECT_TRUE(equal_nan_aware(first.value(), second.value(), &report)) << report;
    // Comparing the two decodes alone would miss a field that the first decode had already lost,
    // so the first is also held against a freshly built block.
    EXPECT_TRUE(equal_nan_aware(first->getblocktemplateresponse().block(), full_block(), &report))
        << report;
    EXPECT_TRUE(std::isnan(second->getblocktemplateresponse().block().verbose_data().difficulty()));
    // Presence of an empty part is information of its own: it costs a key and a zero length on the
    // wire, while an absent part costs nothing.
    EXPECT_TRUE(
        second->getblocktemplateresponse().block().transactions(0).inputs(0).has_verbose_data());
    // Byte equality is stricter than message equality, as it also fixes field order and length
    // encoding. It can hold here because the block has no -0.0 difficulty, the one value that
    // encode_envelope and protobuf write differently in these tests.
    EXPECT_EQ(encode_envelope(second.value()), node_bytes);
}

// A negative int64 is sent as its 64-bit two's complement. For -1 that is 64 one bits: nine groups
// of seven fill nine FF bytes, and the last bit gives 01. The key 30 is field 6 with wire type 0
// (6 * 8 + 0).
TEST(BlockRoundTrip, NegativeTimestampIsATenByteVarint) {
    RpcBlockHeader header;
    header.set_timestamp(-1);
    const std::string bytes = header.SerializeAsString();
    EXPECT_EQ(to_hex(bytes), "30 FF FF FF FF FF FF FF FF FF 01");

    // Inside a template response (F2 3E), block (1A), header (0A).
    auto decoded = decode_envelope(hex_bytes("F2 3E 0F 1A 0D 0A 0B") + bytes);
    // The nested lengths build on each other: the header is 11 bytes (0B), the block adds key and
    // length for 13 (0D), and the response adds two more for 15 (0F).
    ASSERT_TRUE(decoded.ok()) << decoded.error().text;
    EXPECT_EQ(decoded->getblocktemplateresponse().block().header().timestamp(), -1);
    EXPECT_EQ(to_hex(encode_envelope(decoded.value())),
              "F2 3E 0F 1A 0D 0A 0B 30 FF FF FF FF FF FF FF FF FF 01");
}

// The zero test is by value: -0.0 equals 0.0 and is left out, while NaN differs from zero and is
// written. The verbose part stays present in both cases, as 1A 00 when empty.
TEST(BlockRoundTrip, DifficultyIsWrittenUnlessZero) {
    struct Case {
        double difficulty;
        const char* hex;  // GetBlockResponse (92 40) > block (1A) > verbose_data (1A)
    };
    // Key 59 is field 11 with wire type 1 (11 * 8 + 1), followed by eight little-endian bytes. 1.5
    // is 3FF8000000000000, so its bytes end in F8 3F. Key and value make 9 bytes, which the two
    // enclosing parts raise to 0B and 0D.
    const Case cases[] = {
        {0.0, "92 40 04 1A 02 1A 00"},
        {-0.0, "92 40 04 1A 02 1A 00"},
        {std::numeric_limits<double>::quiet_NaN(),
         "92 40 0D 1A 0B 1A 09 59 00 00 00 00 00 00 F8 7F"},
        {1.5, "92 40 0D 1A 0B 1A 09 59 00 00 00 00 00 00 F8 3F"},
    };
    for (const auto& c : cases) {
        GetBlockResponseMessage response;
        response.mutable_block()->mutable_verbose_data()->set_difficulty(c.difficulty);
        const ZadadudaMessage envelope = wrap(std::move(response));
        EXPECT_EQ(to_hex(encode_envelope(envelope)), c.hex) << c.difficulty;

        // The same value as the node may send it: protobuf itself writes -0.0.
        auto decoded = decode_envelope(envelope.SerializeAsString());
        ASSERT_TRUE(decoded.ok()) << decoded.error().text;
        // For -0.0 the decoded input did contain the field, so the expected text without it shows
        // that encoding normalises what the node sent instead of echoing it.
        EXPECT_EQ(to_hex(encode_envelope(decoded.value())), c.hex) << c.difficulty;
    }
}

// 18 05 is sequence, field 3. 22 is field 4 with wire type 2, and 00 is its empty length, which is
// all that tells a present part from a missing one.
TEST(BlockRoundTrip, EmptyInputVerbosePartKeepsItsKey) {
    RpcTransactionInput input;
    input.set_sequence(5);
    input.mutable_verbose_data();
    EXPECT_EQ(to_hex(input.SerializeAsString()), "18 05 22 00");
}

TEST(BlockRoundTrip, HeaderFieldsOutOfOrderReencodeAscending) {
    // blue_score (13) = 7, nonce (8) = 9, version (1) = 1.
    auto decoded = decode_envelope(hex_bytes("F2 3E 0A 1A 08 0A 06 68 07 40 09 08 01"));
    // Input order is free on the wire, so decoding must accept it. Encoding sorts by field number:
    // the three key and value pairs 68 07, 40 09, 08 01 come back reversed, with unchanged lengths
    // because nothing was added or lost.
    ASSERT_TRUE(decoded.ok()) << decoded.error().text;
    const auto& header = decoded->getblocktemplateresponse().block().header();
    EXPECT_EQ(header.version(), 1u);
    EXPECT_EQ(header.nonce(), 9u);
    EXPECT_EQ(header.blue_score(), 7u);
    EXPECT_EQ(to_hex(encode_envelope(decoded.value())), "F2 3E 0A 1A 08 0A 06 08 01 40 09 68 07");
}

TEST(BlockRoundTrip, FieldsOutsideTheSchemaAreNotSentBack) {
    // A template whose header carries field 2, whose transaction carries field 7 and whose block
    // carries field 4: none of them may reach the submission.
    // Header "08 01 10 05", transaction "30 03 38 01", block adds "20 01".
    auto decoded =
        decode_envelope(hex_bytes("F2 3E 10 1A 0E 0A 04 08 01 10 05 12 04 30 03 38 01 20 01"));
    ASSERT_TRUE(decoded.ok()) << decoded.error().text;
    // This follows the miner's path: the decoded block is copied into a submission and only the
    // nonce is changed. Copying a protobuf message also copies any unknown fields it still holds,
    // so they could travel along here.
    SubmitBlockRequestMessage submission;
    *submission.mutable_block() = decoded->getblocktemplateresponse().block();
    submission.mutable_block()->mutable_header()->set_nonce(42);
    // Built from setters alone, so it can hold no unknown fields. Gas is 3 because 30 03 is field
    // 6 of the transaction, the one known field in it. Both sides pass through the same encoder,
    // which leaves stray fields as the only possible difference.
    RpcBlock known;
    known.mutable_header()->set_version(1);
    known.mutable_header()->set_nonce(42);
    known.add_transactions()->set_gas(3);
    SubmitBlockRequestMessage expected;
    *expected.mutable_block() = known;
    EXPECT_EQ(to_hex(encode_envelope(wrap(std::move(submission)))),
              to_hex(encode_envelope(wrap(std::move(expected)))));
}

}  // namespace
}  // namespace protowire
