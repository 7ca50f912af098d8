/*
 * Checks the header digests by spelling out the expected byte stream by hand and hashing it with
 * libsodium directly. The stream builder and the sample header describe the same field values, so
 * a change to the fixture must be made in both. Other tests compare digests of slightly altered
 * headers with each other, and a table pins the exact error text for headers that cannot be
 * serialised.
 */
#include "pow/header_hash.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "header_fixture.hpp"

namespace corvane::pow {
namespace {

using testing::hex_run;
using testing::sample_header;

// The expected serialisation, built byte by byte.
struct Bytes {
    std::vector<std::uint8_t> v;
    // Appends the low n bytes of x, least significant first: le(0x1e7fffff, 4) gives ff ff 7f 1e.
    void le(std::uint64_t x, int n) {
        for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    }
    void run(std::uint8_t first) {
        for (int i = 0; i < 32; ++i) v.push_back(static_cast<std::uint8_t>(first + i));
    }
    void raw(std::initializer_list<std::uint8_t> b) { v.insert(v.end(), b); }

    Hash256 keyed_blake2b_256() const {
        // The array also holds the literal's terminating zero, so the length passed below is 9,
        // not sizeof key; a tenth byte would change every digest.
        static const unsigned char key[] = "OcfkqKgmv";
        Hash256 h;
        crypto_generichash(h.bytes.data(), 32, v.data(), v.size(), key, 9);
        return h;
    }
};

// False gives the stream behind header_pre_hash, true the one behind block_hash. Timestamp and
// nonce are zeroed rather than left out, so both streams have the same length, 264 bytes.
Bytes sample_serialisation(bool with_time_and_nonce) {
    Bytes b;
    b.le(1, 2);  // version
    b.le(2, 8);  // two parent levels
    // Each level carries its own 8-byte hash count ahead of its hashes, so the empty level 1 still
    // contributes eight zero bytes.
    b.le(2, 8);  // level 0: two hashes
    b.run(0x10);
    b.run(0x30);
    b.le(0, 8);                                                // level 1: none
    b.run(0x50);                                               // hash_merkle_root
    b.run(0x70);                                               // accepted_id_merkle_root
    b.run(0x90);                                               // utxo_commitment
    // The signed timestamp is written as its 64-bit two's complement pattern, so -2 becomes fe
    // followed by seven ff bytes.
    b.le(with_time_and_nonce ? 0xfffffffffffffffeULL : 0, 8);  // timestamp -2
    b.le(0x1e7fffff, 4);
    b.le(with_time_and_nonce ? 0x0102030405060708ULL : 0, 8);
    b.le(0x1112131415161718ULL, 8);  // daa_score
    b.le(0x2122232425262728ULL, 8);  // blue_score, before blue_work and pruning_point
    // The length prefix counts decoded bytes, not hex digits: three digits are padded to 0abc,
    // which is two bytes.
    b.le(2, 8);                      // blue_work "abc" -> 0a bc
    b.raw({0x0a, 0xbc});
    b.run(0xb0);  // pruning_point
    return b;
}

TEST(HeaderHash, FeedsTheFieldsInHashingOrder) {
    const auto header = sample_header();
    const auto pre = header_pre_hash(header);
    ASSERT_TRUE(pre.ok()) << pre.error().text;
    EXPECT_EQ(pre.value(), sample_serialisation(false).keyed_blake2b_256());

    const auto full = block_hash(header);
    ASSERT_TRUE(full.ok()) << full.error().text;
    EXPECT_EQ(full.value(), sample_serialisation(true).keyed_blake2b_256());
}

// Clearing the parents removes both levels along with their own counts, leaving a single 8-byte
// zero between version and merkle root. An empty blue_work likewise keeps its length prefix.
TEST(HeaderHash, NoParentLevelsWritesOnlyTheCountZero) {
    auto header = sample_header();
    header.clear_parents();
    header.set_blue_work("");
    Bytes b;
    b.le(1, 2);
    b.le(0, 8);
    b.run(0x50);
    b.run(0x70);
    b.run(0x90);
    b.le(0, 8);
    b.le(0x1e7fffff, 4);
    b.le(0, 8);
    b.le(0x1112131415161718ULL, 8);
    b.le(0x2122232425262728ULL, 8);
    b.le(0, 8);  // empty blue_work: length 0, no bytes
    b.run(0xb0);
    EXPECT_EQ(header_pre_hash(header).value(), b.keyed_blake2b_256());
}

TEST(HeaderHash, BlueWorkKeepsLeadingZeroBytesAndPadsOddLengths) {
    // "1" is one byte 01; "0001" is two bytes 00 01; they must hash differently.
    auto one = sample_header();
    one.set_blue_work("1");
    auto padded = sample_header();
    padded.set_blue_work("0001");
    auto with_prefix_byte = sample_header();
    with_prefix_byte.set_blue_work("01");

    // An odd digit count gets one leading zero digit, so "1" and "01" both decode to the single
    // byte 01.
    EXPECT_EQ(header_pre_hash(one).value(), header_pre_hash(with_prefix_byte).value());
    EXPECT_NE(header_pre_hash(one).value(), header_pre_hash(padded).value());

    Bytes b = sample_serialisation(false);
    // Replace the tail "len 2, 0a bc, pruning point" by "len 2, 00 01, pruning point".
    constexpr std::size_t kTail = 8 + 2 + 32;
    // Without this check a shorter stream would make end() - kTail point before the beginning of
    // the vector.
    ASSERT_GE(b.v.size(), kTail);
    // Cuts the last 42 of the 264 bytes; the 222 that remain end with blue_score, and blue_work
    // and the pruning point are appended anew.
    b.v.erase(b.v.end() - kTail, b.v.end());
    b.le(2, 8);
    b.raw({0x00, 0x01});
    b.run(0xb0);
    EXPECT_EQ(header_pre_hash(padded).value(), b.keyed_blake2b_256());
}

TEST(HeaderHash, UpperAndLowerCaseHexGiveTheSameDigest) {
    auto lower = sample_header();
    lower.set_hash_merkle_root(std::string(64, 'a'));
    lower.set_blue_work("abcdef");
    // Copied after lower is filled in, so the two headers differ in nothing but letter case. Equal
    // digests show that the decoded bytes are hashed, not the text.
    auto upper = lower;
    upper.set_hash_merkle_root(std::string(64, 'A'));
    upper.set_blue_work("ABCDEF");
    EXPECT_EQ(header_pre_hash(lower).value(), header_pre_hash(upper).value());
    EXPECT_EQ(block_hash(lower).value(), block_hash(upper).value());
}

TEST(HeaderHash, PreHashIgnoresTimestampAndNonceBlockHashDoesNot) {
    const auto base = sample_header();
    auto other_time = base;
    other_time.set_timestamp(base.timestamp() + 1);
    auto other_nonce = base;
    other_nonce.set_nonce(base.nonce() + 1);

    EXPECT_EQ(header_pre_hash(base).value(), header_pre_hash(other_time).value());
    EXPECT_EQ(header_pre_hash(base).value(), header_pre_hash(other_nonce).value());
    EXPECT_NE(block_hash(base).value(), block_hash(other_time).value());
    EXPECT_NE(block_hash(base).value(), block_hash(other_nonce).value());
    // The sample's timestamp and nonce are both nonzero, so zeroing them for the pre-hash must
    // change the digest.
    EXPECT_NE(block_hash(base).value(), header_pre_hash(base).value());
}

// 65535 is the largest value that fits the two bytes the version takes in the stream; 65536 is
// refused in the table below.
TEST(HeaderHash, VersionUpTo65535IsAccepted) {
    auto header = sample_header();
    header.set_version(65535);
    EXPECT_TRUE(header_pre_hash(header).ok());
}

TEST(HeaderHash, UnserialisableHeadersAreRefusedNamingTheField) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; their auto&
        // parameter is deduced as the header type on conversion.
        void (*mutate)(protowire::RpcBlockHeader&);
        const char* error;
    };
    // Length faults use valid digits and digit faults keep an allowed length, so one check fires
    // per case. The 0x prefix replaces two digits to stay at 64 characters, and the error names
    // position 1 because the 0 is itself a hex digit. For the odd-length "x12" the position refers
    // to the text as given, before padding.
    const Case cases[] = {
        {"version over 16 bits", [](auto& h) { h.set_version(65536); },
         "Invalid header: version 65536 is above 65535"},
        {"short merkle root", [](auto& h) { h.set_hash_merkle_root(hex_run(0).substr(1)); },
         "Invalid header: hash_merkle_root has 63 characters instead of 64 hex digits"},
        {"long commitment", [](auto& h) { h.set_utxo_commitment(hex_run(0) + "0"); },
         "Invalid header: utxo_commitment has 65 characters instead of 64 hex digits"},
        {"empty pruning point", [](auto& h) { h.set_pruning_point(""); },
         "Invalid header: pruning_point has 0 characters instead of 64 hex digits"},
        {"non-hex in accepted root",
         [](auto& h) {
             std::string root = hex_run(0);
             root[0] = 'g';
             h.set_accepted_id_merkle_root(root);
         },
         "Invalid header: accepted_id_merkle_root has a character that is not a hex digit at "
         "position 0"},
        {"prefix 0x in a parent",
         [](auto& h) { h.mutable_parents(0)->set_parent_hashes(1, "0x" + hex_run(0).substr(2)); },
         "Invalid header: parents[0].parent_hashes[1] has a character that is not a hex digit at "
         "position 1"},
        {"blue_work too long", [](auto& h) { h.set_blue_work(std::string(65, '1')); },
         "Invalid header: blue_work has 65 digits, more than 64"},
        {"blue_work odd with bad first digit", [](auto& h) { h.set_blue_work("x12"); },
         "Invalid header: blue_work has a character that is not a hex digit at position 0"},
        {"blue_work with a sign", [](auto& h) { h.set_blue_work("12-4"); },
         "Invalid header: blue_work has a character that is not a hex digit at position 2"},
    };
    for (const auto& c : cases) {
        // A fresh valid header for each case, so the mutated field is the only possible cause of
        // the refusal.
        auto header = sample_header();
        c.mutate(header);
        const auto pre = header_pre_hash(header);
        ASSERT_FALSE(pre.ok()) << c.what;
        EXPECT_EQ(pre.error().text, c.error) << c.what;
        const auto full = block_hash(header);
        ASSERT_FALSE(full.ok()) << c.what;
        EXPECT_EQ(full.error().text, c.error) << c.what;
    }
}

// 64 digits decode to 32 bytes and are the longest blue_work accepted; the table above refuses 65.
TEST(HeaderHash, BlueWorkOf64DigitsIsAccepted) {
    auto header = sample_header();
    header.set_blue_work(std::string(64, 'f'));
    EXPECT_TRUE(header_pre_hash(header).ok());
}

}  // namespace
}  // namespace corvane::pow
