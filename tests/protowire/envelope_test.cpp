// Envelope encoding and decoding: exact bytes of what the miner sends, the member rules of
// decoding, and malformed input from the node.

#include "protowire/envelope.hpp"

#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include "protowire/render.hpp"
#include "wire_bytes.hpp"

namespace protowire {
namespace {

using testing::hex_bytes;
using testing::text_hex;
using testing::to_hex;

// The hex may contain spaces for reading; the comparison runs it through hex_bytes and to_hex
// first, so only the byte values count.
struct EncodeCase {
    const char* name;
    ZadadudaMessage envelope;
    std::string hex;
};

TEST(EncodeEnvelope, WritesExactBytes) {
    // An envelope without a member is zero bytes, while a member with an empty body still writes
    // its key and a zero length. Keys are number * 8 + 2 as a varint: 1063 gives 8506, which is BA
    // 42. In the template request, 2 + 12 bytes of address and 2 + 6 of version make 22, or 16 in
    // hex. An empty address is left out.
    const EncodeCase cases[] = {
        {"no member", ZadadudaMessage{}, ""},
        {"GetInfoRequest", wrap(GetInfoRequestMessage{}), "BA 42 00"},
        {"NotifyNewBlockTemplateRequest", wrap(NotifyNewBlockTemplateRequestMessage{}), "CA 43 00"},
        {"template request", wrap(make_template_request("corvane:abcd")),
         "EA 3E 16 0A 0C " + text_hex("corvane:abcd") + " 12 06 " + text_hex("0.3.17")},
        {"template request without address", wrap(make_template_request("")),
         "EA 3E 08 12 06 " + text_hex("0.3.17")},
        {"empty submission", wrap(SubmitBlockRequestMessage{}), "DA 3E 00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_hex(encode_envelope(c.envelope)), to_hex(hex_bytes(c.hex))) << c.name;
    }
}

TEST(EncodeEnvelope, SubmissionFramesTheBlockUnderField2) {
    // Large enough that both lengths need two varint bytes.
    RpcBlock block;
    auto* header = block.mutable_header();
    header->set_version(1);
    header->set_nonce(0x0123456789abcdefULL);
    header->set_hash_merkle_root(std::string(64, 'a'));
    header->set_utxo_commitment(std::string(64, 'b'));
    // Serialized by protobuf separately, so the expected frame below is put together by hand
    // around known block bytes and does not depend on encode_envelope.
    const std::string block_bytes = block.SerializeAsString();
    ASSERT_GT(block_bytes.size(), 127u);
    // Two varint bytes hold lengths up to 16383. The limit of 16000 leaves room for the three
    // bytes of prefix that body_size adds, so the outer length also fits in two.
    ASSERT_LT(block_bytes.size(), 16000u);

    SubmitBlockRequestMessage request;
    *request.mutable_block() = block;
    // The first varint byte carries the low seven bits with the continuation bit set, the second
    // the rest: a size of 200 becomes C8 01. The bytes 12 are field 2 with wire type 2.
    const std::string body_len_prefix = std::string("\x12") +
                                        char(0x80 | (block_bytes.size() & 0x7F)) +
                                        char(block_bytes.size() >> 7);
    const size_t body_size = body_len_prefix.size() + block_bytes.size();
    // The outer length counts the inner key and length as well as the block, so it has to be
    // computed after the inner prefix is complete. DA 3E is the key of member 1003.
    const std::string expected = std::string("\xDA\x3E") + char(0x80 | (body_size & 0x7F)) +
                                 char(body_size >> 7) + body_len_prefix + block_bytes;
    EXPECT_EQ(to_hex(encode_envelope(wrap(std::move(request)))), to_hex(expected));
}

// The re-encoded form is kept apart from the input because decoding drops what the schema does not
// know and keeps a single member.
struct DecodeCase {
    const char* name;
    std::string hex;
    std::string member;     // empty: no payload
    std::string reencoded;  // what encoding the decoded envelope gives
};

TEST(DecodeEnvelope, FollowsTheMemberRules) {
    // Fields 4 and 1088 are not members, so input holding nothing else decodes successfully to an
    // envelope with no payload. 23 and 24 open and close a group numbered 4, which is skipped
    // whole. Where two members occur, the later one replaces the earlier, and its re-encoding
    // shows no trace of the first.
    const DecodeCase cases[] = {
        {"empty input", "", "", ""},
        {"only field 4", "20 01", "", ""},
        {"only field 1088", "82 44 00", "", ""},
        {"unknown group", "23 08 01 24", "", ""},
        {"GetInfoRequest", "BA 42 00", "GetInfoRequest", "BA 42 00"},
        {"last member wins", "C2 42 03 1A 01 61  DA 43 00", "NewBlockTemplateNotification",
         "DA 43 00"},
        {"unknown fields around a member are dropped", "20 01  BA 42 02 08 01  82 44 00",
         "GetInfoRequest", "BA 42 00"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_envelope(hex_bytes(c.hex));
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error().text;
        EXPECT_EQ(member_name(decoded.value()), c.member) << c.name;
        EXPECT_EQ(to_hex(encode_envelope(decoded.value())), to_hex(hex_bytes(c.reencoded)))
            << c.name;
    }
}

// Repeating the same member adds to what was read, as protobuf does for a message field. Another
// member in between clears the payload, so the final GetInfoResponse starts empty and
// server_version "a" is gone.
TEST(DecodeEnvelope, MergesARepeatedMemberAndReplacesAnother) {
    // GetInfoResponse{server_version "a"}, then GetInfoResponse{p2p_id "b"}: merged.
    auto merged = decode_envelope(hex_bytes("C2 42 03 1A 01 61  C2 42 03 0A 01 62"));
    ASSERT_TRUE(merged.ok());
    EXPECT_EQ(merged->getinforesponse().server_version(), "a");
    EXPECT_EQ(merged->getinforesponse().p2p_id(), "b");

    // A different member in between discards what was read before it.
    auto replaced = decode_envelope(hex_bytes("C2 42 03 1A 01 61  DA 43 00  C2 42 03 0A 01 62"));
    ASSERT_TRUE(replaced.ok());
    EXPECT_EQ(replaced->getinforesponse().server_version(), "");
    EXPECT_EQ(replaced->getinforesponse().p2p_id(), "b");
}

// The error is stored without the common "Invalid ZadadudaMessage: " prefix, which the loop puts
// in front.
struct MalformedCase {
    const char* name;
    std::string hex;
    std::string error;
};

// One fault anywhere fails the entire envelope, even after a member that was complete. The text
// names the innermost message and field at fault, so it must come from a walk through the nested
// bodies.
TEST(DecodeEnvelope, RejectsMalformedInputAsAWhole) {
    // F2 3E is GetBlockTemplateResponse (1006); its body holds block (1A), whose body holds
    // header (0A).
    const MalformedCase cases[] = {
        {"truncated body", "BA 42 05 00", "truncated ZadadudaMessage.GetInfoRequest"},
        {"truncated key", "BA", "truncated field key in ZadadudaMessage"},
        {"varint longer than ten bytes", "20 FF FF FF FF FF FF FF FF FF FF 01",
         "malformed field 4 in ZadadudaMessage"},
        {"key above 2^32 - 1", "80 80 80 80 10 00", "field key out of range in ZadadudaMessage"},
        {"field number 0", "02 00", "field number 0 in ZadadudaMessage"},
        {"wire type 7", "2F 00", "invalid wire type 7 in ZadadudaMessage"},
        {"end of a group that never began", "24", "malformed field 4 in ZadadudaMessage"},
        {"member with varint wire type", "B8 42 00",
         "wrong wire type 0 for ZadadudaMessage.GetInfoRequest"},
        {"header field with wrong wire type", "F2 3E 07 1A 05 0A 03 32 01 00",
         "wrong wire type 2 for RpcBlockHeader.timestamp"},
        {"pay_address not UTF-8", "EA 3E 03 0A 01 FF",
         "invalid UTF-8 in GetBlockTemplateRequestMessage.pay_address"},
        {"header hash not UTF-8", "F2 3E 08 1A 06 0A 04 1A 02 C0 AF",
         "invalid UTF-8 in RpcBlockHeader.hash_merkle_root"},
        {"block longer than its template response", "F2 3E 03 1A 05 0A",
         "truncated GetBlockTemplateResponseMessage.block"},
        {"bad member after a good one", "BA 42 00  C2 42 02 0A 05",
         "truncated GetInfoResponseMessage.p2p_id"},
        // protobuf itself accepts these two: it reads the key modulo 2^32, and it does not look
        // into a member body that the next member replaces.
        {"key above 2^32 - 1 naming a member", "DA C3 80 80 10 00",
         "field key out of range in ZadadudaMessage"},
        {"wrong wire type in a replaced member", "C2 42 04 12 02 30 31  DA 43 00",
         "wrong wire type 2 for GetInfoResponseMessage.mempool_size"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_envelope(hex_bytes(c.hex));
        // A fatal assertion, because the error is read next and exists only for a failed decode.
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error().text, "Invalid ZadadudaMessage: " + c.error) << c.name;
    }
}

TEST(FinishDecode, ChecksAndCleansAnEnvelopeParsedElsewhere) {
    // The way the gRPC layer hands envelopes over: parsed by protobuf, nothing else done.
    ZadadudaMessage wrong_wire_type;
    // Parsing succeeds here because protobuf files a known field number with an unexpected wire
    // type under the unknown fields. finish_decode therefore has to find the fault in a message
    // that already counts as parsed, and before those fields are dropped.
    ASSERT_TRUE(wrong_wire_type.ParseFromString(hex_bytes("F2 3E 07 1A 05 0A 03 32 01 00")));
    EXPECT_FALSE(finish_decode(wrong_wire_type).ok());

    // Unknown fields in the header (2) and the block (4) disappear.
    ZadadudaMessage with_unknown;
    ASSERT_TRUE(with_unknown.ParseFromString(hex_bytes("F2 3E 08 1A 06 0A 02 10 05 20 01")));
    ASSERT_TRUE(finish_decode(with_unknown).ok());
    // The header becomes empty but stays present as 0A 00, so removing unknown fields does not
    // remove the part that held them.
    EXPECT_EQ(to_hex(encode_envelope(with_unknown)), "F2 3E 04 1A 02 0A 00");

    ZadadudaMessage dropped;
    ASSERT_TRUE(dropped.ParseFromString(hex_bytes("F2 3E 08 1A 06 0A 02 10 05 20 01")));
    drop_unknown_fields(dropped);
    // Serialized by protobuf itself and not by encode_envelope, so the result shows that
    // drop_unknown_fields changed the message, nested parts included.
    EXPECT_EQ(to_hex(dropped.SerializeAsString()), "F2 3E 04 1A 02 0A 00");
}

}  // namespace
}  // namespace protowire

namespace protowire {
namespace {

// The fault named by a failed decode comes from our own UTF-8 check; it must judge strings as
// protobuf's parser does.
TEST(DecodeEnvelope, Utf8FaultsAreThoseProtobufRefuses) {
    // The rejected cases lie on the borders of UTF-8. C0 AF would spell 2F in two bytes, ED A0 80
    // is the first surrogate U+D800, and F4 90 80 80 is U+110000, one past the accepted F4 8F BF
    // BF. E2 82 ends before its third byte.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"ascii", "abc"},
        {"two bytes", "C3 A9"},
        {"three bytes", "E2 82 AC"},
        {"four bytes", "F0 9F 98 80"},
        {"highest code point", "F4 8F BF BF"},
        {"lone continuation", "80"},
        {"invalid byte", "FF"},
        {"overlong two", "C0 AF"},
        {"overlong three", "E0 80 80"},
        {"overlong four", "F0 80 80 80"},
        {"surrogate", "ED A0 80"},
        {"above U+10FFFF", "F4 90 80 80"},
        {"cut short", "E2 82"},
    };
    // protobuf logs each string it refuses, so its output is muted until this object goes out of
    // scope.
    google::protobuf::LogSilencer quiet;
    for (const auto& [name, hex] : cases) {
        const std::string text = hex_bytes(hex);
        // GetBlockTemplateRequest { pay_address: text }
        std::string body = "\x0A";
        // A single byte is enough for either length: the longest text has four bytes, which makes
        // a body of six, far below the 128 where a varint needs a second byte.
        body += char(text.size());
        body += text;
        std::string bytes = "\xEA\x3E";
        bytes += char(body.size());
        bytes += body;
        ZadadudaMessage by_protobuf;
        // The expected verdict is taken from protobuf at run time and not from the table, so the
        // two checks are compared directly and a change in the library's rule would show here.
        const bool protobuf_accepts = by_protobuf.ParseFromString(bytes);
        const auto decoded = decode_envelope(bytes);
        EXPECT_EQ(decoded.ok(), protobuf_accepts) << name;
        if (!decoded.ok()) {
            // A matching verdict alone could hide a failure for another reason, so the message
            // must also blame the string.
            EXPECT_EQ(decoded.error().text,
                      "Invalid ZadadudaMessage: invalid UTF-8 in "
                      "GetBlockTemplateRequestMessage.pay_address")
                << name;
        }
    }
}

}  // namespace
}  // namespace protowire
