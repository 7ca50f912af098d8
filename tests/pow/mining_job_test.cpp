/*
 * Exercises MiningJob::create: which blocks it refuses, and what it derives from those it accepts.
 * Expected values are recomputed from the same header with the functions that the other tests
 * cover, so these tests check how the parts are wired together. The matrix and the nonce state
 * both depend on the pre-hash, while the timestamp enters only the nonce state.
 */
#include "pow/mining_job.hpp"

#include <gtest/gtest.h>

#include "header_fixture.hpp"
#include "pow/header_hash.hpp"
#include "pow/target.hpp"

namespace corvane::pow {
namespace {

// The transaction and verbose data lie outside the header, so comparing serialised blocks reveals
// whether they were dropped.
protowire::RpcBlock sample_block() {
    protowire::RpcBlock block;
    *block.mutable_header() = testing::sample_header();
    block.add_transactions()->set_payload("coinbase");
    block.mutable_verbose_data()->set_hash(testing::hex_run(0xee));
    return block;
}

TEST(MiningJob, BlockWithoutHeaderIsRefused) {
    protowire::RpcBlock block;
    // With a transaction present, the block is not empty and lacks only its header.
    block.add_transactions();
    const auto job = MiningJob::create(block);
    ASSERT_FALSE(job.ok());
    EXPECT_EQ(job.error().text, "Header is missing");
}

TEST(MiningJob, UnserialisableHeaderIsRefusedThroughTheSamePath) {
    auto block = sample_block();
    // 70000 does not fit in 16 bits; the header hashing error must reach the caller unchanged.
    block.mutable_header()->set_version(70000);
    const auto job = MiningJob::create(block);
    ASSERT_FALSE(job.ok());
    EXPECT_EQ(job.error().text, "Invalid header: version 70000 is above 65535");
}

TEST(MiningJob, DerivesEverythingFromTheHeader) {
    const auto block = sample_block();
    const auto created = MiningJob::create(block);
    ASSERT_TRUE(created.ok()) << created.error().text;
    const auto& job = created.value();

    const Hash256 pre = header_pre_hash(block.header()).value();
    EXPECT_EQ(job->target, target_from_bits(0x1e7fffff));
    EXPECT_EQ(job->matrix.m, PowMatrix::generate(pre).m);
    // Timestamp -2 enters lane 4 as its two's-complement bit pattern.
    EXPECT_EQ(job->pow_state.state(), hasher::NonceHasher(pre, 0xfffffffffffffffeULL).state());
    // The block is kept exactly as received, transactions and verbose data included.
    EXPECT_EQ(job->block.SerializeAsString(), block.SerializeAsString());
}

TEST(MiningJob, TimestampChangesTheNonceStateButNotTheMatrix) {
    auto a = sample_block();
    auto b = sample_block();
    b.mutable_header()->set_timestamp(1700000000000);
    const auto ja = MiningJob::create(a).value();
    const auto jb = MiningJob::create(b).value();
    // The pre-hash replaces the timestamp with zero, so both blocks seed the same matrix.
    EXPECT_EQ(ja->matrix.m, jb->matrix.m);
    EXPECT_NE(ja->pow_state.state(), jb->pow_state.state());
}

}  // namespace
}  // namespace corvane::pow
