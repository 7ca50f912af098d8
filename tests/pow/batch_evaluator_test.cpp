// The batch evaluator against evaluate_nonce, nonce by nonce, on several jobs.
#include "pow/batch_evaluator.hpp"

#include <gtest/gtest.h>

#include <corvanex/astro_batch.hpp>
#include <string>
#include <vector>

#include "header_fixture.hpp"
#include "pow/mining_job.hpp"

namespace corvane::pow {
namespace {

struct Job {
    hasher::NonceHasher pow_state;
    PowMatrix matrix;
    U256 target;
};

Job job_from_template() {
    protowire::RpcBlock block;
    *block.mutable_header() = testing::sample_header();
    auto created = MiningJob::create(std::move(block));
    EXPECT_TRUE(created.ok());
    const MiningJob& j = *created.value();
    return {j.pow_state, j.matrix, j.target};
}

Job job_from_pre_hash(std::uint8_t first, std::uint64_t timestamp) {
    Hash256 pre;
    for (int k = 0; k < 32; ++k) pre.bytes[k] = static_cast<std::uint8_t>(first + 7 * k);
    return {hasher::NonceHasher(pre, timestamp), PowMatrix::generate(pre), U256{}};
}

std::unique_ptr<corvanex::AstroBatchHasher> hasher_with_lanes(std::size_t lanes) {
    corvanex::KernelChoice choice = corvanex::selected_kernels();
    choice.lanes = lanes;
    return std::make_unique<corvanex::AstroBatchHasher>(choice);
}

// Evaluates nonces first .. first+count-1 in one call and compares each with evaluate_nonce.
void expect_like_reference(BatchEvaluator& eval, const Job& job, std::uint64_t first,
                           std::size_t count) {
    std::vector<PowValue> got(count);
    eval.evaluate(job.pow_state, job.matrix, job.target, first, count, got.data());
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t nonce = first + k;
        const PowValue want = evaluate_nonce(job.pow_state, job.matrix, job.target, nonce);
        EXPECT_EQ(got[k].value, want.value) << "nonce " << nonce;
        EXPECT_EQ(got[k].found, want.found) << "nonce " << nonce;
    }
}

TEST(BatchEvaluator, EveryBatchCountMatchesEvaluateNonce) {
    BatchEvaluator eval;
    const Job job = job_from_template();
    std::uint64_t nonce = 0x5a5a'0000'0000'0031ULL;
    for (std::size_t count = 1; count <= eval.batch_size(); ++count) {
        SCOPED_TRACE("count " + std::to_string(count));
        expect_like_reference(eval, job, nonce, count);
        nonce += count;
    }
}

// A batch that runs over 2^64 wraps to nonce 0, as the worker's nonce does.
TEST(BatchEvaluator, NoncesWrapAround) {
    BatchEvaluator eval;
    const Job job = job_from_pre_hash(0x21, 1735689600000);
    expect_like_reference(eval, job, ~std::uint64_t{0} - 2, eval.batch_size());
}

// A target equal to the value of one nonce of the batch: that nonce is found, as is every
// other nonce whose value is not above it.
TEST(BatchEvaluator, FoundAsTheReferenceDecides) {
    BatchEvaluator eval;
    Job job = job_from_pre_hash(0x99, 42);
    const std::uint64_t first = 1000;
    job.target = evaluate_nonce(job.pow_state, job.matrix, U256{}, first + 2).value;
    std::vector<PowValue> got(eval.batch_size());
    eval.evaluate(job.pow_state, job.matrix, job.target, first, got.size(), got.data());
    EXPECT_TRUE(got[2].found);
    EXPECT_EQ(got[2].value, job.target);
    expect_like_reference(eval, job, first, eval.batch_size());
}

// A count above batch_size() is worked off in several batches.
TEST(BatchEvaluator, LongerRunsTakeSeveralBatches) {
    BatchEvaluator eval(hasher_with_lanes(3));
    ASSERT_EQ(eval.batch_size(), 2u);
    expect_like_reference(eval, job_from_template(), 77, 5);
}

TEST(BatchEvaluator, BatchSizeIsAPowerOfTwoThatDivides128) {
    const std::size_t expected[17] = {0, 1, 2, 2, 4, 4, 4, 4, 8, 8, 8, 8, 8, 8, 8, 8, 16};
    for (std::size_t lanes = 1; lanes <= 16; ++lanes) {
        EXPECT_EQ(BatchEvaluator(hasher_with_lanes(lanes)).batch_size(), expected[lanes])
            << lanes << " lanes";
    }
    const BatchEvaluator best;
    EXPECT_EQ(128 % best.batch_size(), 0u);
}

// A worker's whole proof-of-work memory: loop context, sorter scratch and one suffix array per
// lane, which alone take 4 bytes per history byte.
TEST(BatchEvaluator, MemoryPerWorkerIsAtMost8MB) {
    const BatchEvaluator eval;
    const std::size_t bytes = eval.memory_bytes();
    std::printf("memory of one BatchEvaluator: %zu bytes, batch %zu\n", bytes, eval.batch_size());
    EXPECT_LE(bytes, std::size_t{8000000});
    EXPECT_GE(bytes, eval.batch_size() * 70911 * 4);
}

}  // namespace
}  // namespace corvane::pow
