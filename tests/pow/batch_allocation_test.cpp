// The fast path allocates nothing per nonce once its evaluator is made; every heap allocation of
// this executable is counted (support/allocation_count.hpp).

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "header_fixture.hpp"
#include "pow/batch_evaluator.hpp"
#include "pow/mining_job.hpp"
#include "support/allocation_count.hpp"

namespace corvane::pow {
namespace {

TEST(BatchEvaluatorAllocations, NoneAcrossThe256NoncesAfterTheFirstBatch) {
    protowire::RpcBlock block;
    *block.mutable_header() = testing::sample_header();
    auto created = MiningJob::create(std::move(block));
    ASSERT_TRUE(created.ok());
    const MiningJob& job = *created.value();

    // The counter must see the allocations that do happen.
    const long at_start = corvane::testing::allocations_so_far();
    BatchEvaluator eval;
    ASSERT_GT(corvane::testing::allocations_so_far(), at_start);

    std::vector<PowValue> values(eval.batch_size());
    std::uint64_t nonce = 0x7000;
    eval.evaluate(job.pow_state, job.matrix, job.target, nonce, values.size(), values.data());
    nonce += values.size();

    const long before = corvane::testing::allocations_so_far();
    std::uint64_t evaluated = 0;
    while (evaluated < 256) {
        eval.evaluate(job.pow_state, job.matrix, job.target, nonce, values.size(), values.data());
        nonce += values.size();
        evaluated += values.size();
    }
    const long allocations = corvane::testing::allocations_so_far() - before;
    EXPECT_EQ(allocations, 0) << "over " << evaluated << " nonces";
    std::printf("counted at %s: %ld allocations over %llu nonces\n",
                corvane::testing::counts_at_malloc() ? "malloc" : "operator new", allocations,
                static_cast<unsigned long long>(evaluated));
}

}  // namespace
}  // namespace corvane::pow
