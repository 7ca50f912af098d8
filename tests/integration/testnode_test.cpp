// The test node's own parts, whose faults would make the end-to-end tests lie: the difficulty
// encoding, the loopback-only listen address, the sizes of raw messages and the block judge.

#include <gtest/gtest.h>

#include <cmath>

#include "difficulty.hpp"
#include "judge.hpp"
#include "options.hpp"
#include "pow/evaluate.hpp"
#include "pow/target.hpp"
#include "raw_messages.hpp"
#include "template_factory.hpp"

namespace corvane::testnode {
namespace {

// Folds the limbs from the most significant (index 3) down, multiplying by 2^64 at each step, so
// limbs {0, 0, 0, 1 << 63} give 2^255. A long double cannot hold all 256 bits, so the result is
// good for comparing ratios, not for equality.
long double as_real(const pow::U256& v) {
    long double r = 0;
    for (int i = 3; i >= 0; --i)
        r = r * 18446744073709551616.0L + static_cast<long double>(v.limbs[i]);
    return r;
}

TEST(TestnodeDifficulty, BitsDecodeToTheLargestTargetNotAboveTwoTo256OverN) {
    // The ends of the range matter most: 2^256 / 1 does not itself fit in 256 bits, and the last
    // value is the largest 64-bit difficulty.
    for (std::uint64_t n : {1ULL, 2ULL, 3ULL, 48ULL, 255ULL, 256ULL, 1000ULL, 65'537ULL,
                            1'000'000'007ULL, 0xFFFF'FFFF'FFFF'FFFFULL}) {
        const auto exact = target_for_difficulty(n);
        const auto decoded = pow::target_from_bits(bits_for_difficulty(n));
        // The compact form must round down. Rounding up would give a target easier than the
        // difficulty asked for.
        EXPECT_LE(decoded, exact) << n;
        // The 23-bit mantissa loses less than one part in 2^15.
        EXPECT_GT(as_real(decoded), as_real(exact) * (1.0L - std::ldexp(1.0L, -15))) << n;
    }
    // Limb 3 starts at bit 192, so bit 63 of it is 2^255 = 2^256 / 2, and bit 56 below is 2^248 =
    // 2^256 / 256.
    EXPECT_EQ(target_for_difficulty(2), pow::U256::from_limbs(0, 0, 0, 1ULL << 63));
    EXPECT_EQ(target_for_difficulty(256), pow::U256::from_limbs(0, 0, 0, 1ULL << 56));
}

TEST(TestnodeDifficulty, CanonicalBitsSurviveTheRoundTrip) {
    // The top byte is a size in bytes and the rest a mantissa whose highest bit is a sign and must
    // stay clear. That is why 0x80 is written 0x02008000 with size 2: size 1 would need mantissa
    // 0x800000. Sizes below 3 shift the mantissa right, as in 0x01120000, which decodes to 0x12.
    // Bits that break these rules could decode to the same target but would not come back
    // unchanged.
    for (std::uint32_t bits : {0x1d00ffffu, 0x207fffffu, 0x03123456u, 0x2100ffffu, 0x01120000u,
                               0x02008000u, 0x1b0404cbu, 0x20010000u, 0x04123456u})
        EXPECT_EQ(compact_from_target(pow::target_from_bits(bits)), bits) << std::hex << bits;
    EXPECT_EQ(compact_from_target(pow::U256{}), 0u);
}

TEST(TestnodeListen, OnlyLoopbackAddressesAreAccepted) {
    struct Case {
        const char* text;
        bool ok;
        const char* target;
    };
    // Only literal loopback addresses pass, so "localhost" is refused although it is a name for
    // one. An IPv6 address needs its brackets, the port is required, and 65536 is the first value
    // past the port range.
    const Case cases[] = {
        {"127.0.0.1:0", true, "127.0.0.1:0"},
        {"127.1.2.3:18110", true, "127.1.2.3:18110"},
        {"[::1]:5", true, "[::1]:5"},
        {"0.0.0.0:18110", false, ""},
        {"10.0.0.5:18110", false, ""},
        {"192.168.1.1:1", false, ""},
        {"localhost:18110", false, ""},
        {"[::]:18110", false, ""},
        {"127.0.0.1", false, ""},
        {"127.0.0.1:65536", false, ""},
        {"127.0.0.1:-1", false, ""},
        {"127.0.0.1:x", false, ""},
        {"[::1]", false, ""},
        {"::1:80", false, ""},
        {":80", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        const auto r = parse_listen_address(c.text);
        EXPECT_EQ(r.ok(), c.ok) << c.text;
        // A wrong ok() has already been reported above. This guard keeps the result from being
        // read when parsing failed.
        if (r.ok() && c.ok) {
            EXPECT_EQ(r->grpc_target(), c.target);
        }
    }
}

TEST(TestnodeRawMessages, ExactSizesAroundVarintBoundariesAndFourMiB) {
    // A protobuf length prefix grows from one byte to two at 128 and to three at 16384, so some
    // totals are skipped when only a string gets longer. With a one-byte tag, 127 bytes of text
    // take 129 bytes and 128 take 131, never 130. The last two sizes are exactly 4 MiB and one
    // byte more.
    for (std::size_t size : {64u, 127u, 128u, 129u, 130u, 16'383u, 16'384u, 16'385u, 16'386u,
                             4'194'304u, 4'194'305u}) {
        const auto bytes = get_info_response_of_size(size, "v");
        EXPECT_EQ(bytes.size(), size);
        protowire::ZadadudaMessage msg;
        ASSERT_TRUE(msg.ParseFromString(bytes)) << size;
        EXPECT_TRUE(msg.has_getinforesponse()) << size;
    }
    protowire::ZadadudaMessage msg;
    EXPECT_FALSE(msg.ParseFromString(undecodable_envelope()));
}

// GoogleTest builds a new fixture for each test, so templates remembered and blocks accepted in
// one test are unknown to the judge in the next.
class TestnodeJudge : public ::testing::Test {
  protected:
    // Difficulty 1: nearly every nonce solves the template.
    TemplateFactory easy{bits_for_difficulty(1), 7};
    SubmissionJudge judge;

    // Searches upwards from a fixed nonce, so the same template yields the same nonce every time.
    // Use it only with easy templates: with a target that no nonce meets, the loop would not end.
    // The template is copied and stays as it was.
    protowire::SubmitBlockRequestMessage solved(const protowire::RpcBlock& tmpl) {
        auto job = pow::MiningJob::create(tmpl);
        EXPECT_TRUE(job.ok());
        std::uint64_t nonce = 12345;
        while (!pow::evaluate_nonce(job.value()->pow_state, job.value()->matrix,
                                    job.value()->target, nonce)
                    .found)
            ++nonce;
        protowire::SubmitBlockRequestMessage sub;
        *sub.mutable_block() = tmpl;
        sub.mutable_block()->mutable_header()->set_nonce(nonce);
        return sub;
    }
};

TEST_F(TestnodeJudge, SolvedTemplateIsValidOnceAndAnyOtherChangeIsNot) {
    const auto tmpl = easy.make("corvane:qa");
    ASSERT_TRUE(judge.remember(tmpl));
    const auto good = solved(tmpl);

    const auto first = judge.judge(good);
    EXPECT_TRUE(first.valid) << first.reason;
    EXPECT_EQ(first.hash.size(), 64u);
    // The very same message is refused the second time, so the judge keeps track of what it has
    // accepted.
    EXPECT_EQ(judge.judge(good).reason, "duplicate block");

    // The lambdas below capture nothing, which lets them convert to this plain function pointer.
    struct Mutation {
        const char* name;
        void (*apply)(protowire::SubmitBlockRequestMessage&);
        const char* reason;
    };
    // Even changes to verbose data count as a different template, so a submission has to return
    // everything it was sent except the nonce. The last three cases have reasons of their own.
    const Mutation mutations[] = {
        {"timestamp", [](auto& s) { s.mutable_block()->mutable_header()->set_timestamp(1); },
         "not a template sent on this call"},
        {"bits", [](auto& s) { s.mutable_block()->mutable_header()->set_bits(0x1d00ffff); },
         "not a template sent on this call"},
        {"parent dropped",
         [](auto& s) { s.mutable_block()->mutable_header()->mutable_parents()->RemoveLast(); },
         "not a template sent on this call"},
        {"transaction amount",
         [](auto& s) {
             s.mutable_block()->mutable_transactions(0)->mutable_outputs(0)->set_amount(1);
         },
         "not a template sent on this call"},
        {"verbose data dropped", [](auto& s) { s.mutable_block()->clear_verbose_data(); },
         "not a template sent on this call"},
        {"input verbose data dropped",
         [](auto& s) {
             s.mutable_block()->mutable_transactions(1)->mutable_inputs(0)->clear_verbose_data();
         },
         "not a template sent on this call"},
        {"allow_non_daa_blocks", [](auto& s) { s.set_allow_non_daa_blocks(true); },
         "allow_non_daa_blocks is set"},
        {"no header", [](auto& s) { s.mutable_block()->clear_header(); }, "no header"},
        {"no block", [](auto& s) { s.clear_block(); }, "no block"},
    };
    for (const auto& m : mutations) {
        auto sub = solved(tmpl);
        // solved() returns the nonce accepted above. Moving on by 1000 makes this a new block, so
        // a change the judge overlooked cannot hide behind "duplicate block".
        sub.mutable_block()->mutable_header()->set_nonce(sub.block().header().nonce() + 1000);
        // The change comes after the nonce: mutable_header() would create the header or block
        // again if one of the last two cases had already cleared it.
        m.apply(sub);
        const auto v = judge.judge(sub);
        EXPECT_FALSE(v.valid) << m.name;
        EXPECT_EQ(v.reason, m.reason) << m.name;
    }
}

// Bits 0x01010000 have size 1 and mantissa 0x010000, which is shifted right by 16 bits to give 1.
TEST_F(TestnodeJudge, NonceAboveTheTargetAndForgottenTemplatesAreInvalid) {
    // A target of 1: no nonce meets it.
    TemplateFactory hard{0x01010000, 8};
    const auto tmpl = hard.make("corvane:qa");
    ASSERT_TRUE(judge.remember(tmpl));
    protowire::SubmitBlockRequestMessage sub;
    *sub.mutable_block() = tmpl;
    // The template is known and otherwise unchanged, so the proof of work is the only thing left
    // to fail.
    sub.mutable_block()->mutable_header()->set_nonce(99);
    EXPECT_EQ(judge.judge(sub).reason, "proof of work above target");

    // With room for two templates, remembering a third drops the oldest. Its block is properly
    // solved, so the refusal can only come from the forgotten template.
    SubmissionJudge small(2);
    const auto oldest = easy.make("corvane:qa");
    ASSERT_TRUE(small.remember(oldest));
    ASSERT_TRUE(small.remember(easy.make("corvane:qa")));
    ASSERT_TRUE(small.remember(easy.make("corvane:qa")));
    EXPECT_EQ(small.remembered(), 2u);
    EXPECT_EQ(small.judge(solved(oldest)).reason, "not a template sent on this call");
}

TEST(TestnodeTemplates, FreshMineableTemplatesShapedLikeANodes) {
    TemplateFactory factory(bits_for_difficulty(1000), 1);
    const auto a = factory.make("corvane:qa");
    const auto b = factory.make("corvane:qa");
    // Two templates for the same address must still differ, or a block solved for one could pass
    // as a block for the other.
    EXPECT_NE(a.header().hash_merkle_root(), b.header().hash_merkle_root());
    EXPECT_TRUE(pow::MiningJob::create(a).ok());
    // The judge test depends on this shape: it removes one parent and edits an input of the second
    // transaction.
    EXPECT_GE(a.header().parents_size(), 2);
    EXPECT_GE(a.transactions_size(), 2);
    EXPECT_TRUE(a.has_verbose_data());
    EXPECT_GT(a.header().timestamp(), 1'600'000'000'000);  // milliseconds
    EXPECT_EQ(a.transactions(0).outputs(0).verbose_data().script_public_key_address(),
              "corvane:qa");
    EXPECT_TRUE(a.transactions(1).inputs(0).has_verbose_data());
    SubmissionJudge judge;
    EXPECT_FALSE(judge.remember(protowire::RpcBlock{}));  // no header: cannot be mined
}

}  // namespace
}  // namespace corvane::testnode
