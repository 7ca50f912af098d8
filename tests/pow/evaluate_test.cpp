/*
 * Checks the single-nonce proof-of-work evaluation through a fixture that builds a fresh job from
 * the sample header before each test. The result is compared with the stages composed by hand,
 * with targets at and just below the value, and across threads sharing one job. Calls to the
 * function under test go through the fixture's eval helper, which leaves target and nonce to the
 * test.
 */
#include "pow/evaluate.hpp"

#include <gtest/gtest.h>

#include <corvanex/astrobwtv3.hpp>
#include <thread>
#include <vector>

#include "header_fixture.hpp"
#include "pow/mining_job.hpp"

namespace corvane::pow {
namespace {

class EvaluateNonce : public ::testing::Test {
  protected:
    void SetUp() override {
        protowire::RpcBlock block;
        *block.mutable_header() = testing::sample_header();
        auto created = MiningJob::create(std::move(block));
        // A fatal failure here leaves SetUp before value() is read, and GoogleTest then skips the
        // test body, so job_ is set whenever a test runs.
        ASSERT_TRUE(created.ok()) << created.error().text;
        job_ = created.value();
    }

    PowValue eval(const U256& target, std::uint64_t nonce) const {
        return evaluate_nonce(job_->pow_state, job_->matrix, target, nonce);
    }

    std::shared_ptr<const MiningJob> job_;
};

// Stage 2 takes exactly the stage-1 bytes; stage 3 both reads and XORs the AstroBWTv3 output.
TEST_F(EvaluateNonce, ChainsTheFourStagesInOrder) {
    for (std::uint64_t nonce : {0ULL, 1ULL, 0xffffffffffffffffULL}) {
        const Hash256 seed = job_->pow_state.finalize(nonce);
        Hash256 astro;
        corvanex::astrobwtv3_hash(astro.bytes.data(), seed.bytes.data());
        const U256 expected =
            U256::from_hash(hasher::matrix_hash(apply_matrix(job_->matrix, astro)));
        EXPECT_EQ(eval(job_->target, nonce).value, expected) << nonce;
    }
}

TEST_F(EvaluateNonce, FoundExactlyWhenTheValueDoesNotExceedTheTarget) {
    const U256 value = eval(U256{}, 7).value;
    // With a zero value the decrement below would wrap to the largest number instead of giving a
    // smaller target.
    ASSERT_NE(value, U256{});
    U256 below = value;  // value - 1, borrowing through zero limbs
    for (auto& limb : below.limbs) {
        if (limb-- != 0) break;
    }
    EXPECT_TRUE(eval(value, 7).found);
    EXPECT_FALSE(eval(below, 7).found);
    EXPECT_FALSE(eval(U256{}, 7).found);
    EXPECT_TRUE(eval(U256::from_limbs(~0ULL, ~0ULL, ~0ULL, ~0ULL), 7).found);
    EXPECT_EQ(eval(below, 7).value, value);
}

TEST_F(EvaluateNonce, SameValueOnEveryThread) {
    constexpr int kThreads = 4;
    // Sized before any thread starts, so each thread appends only to its own inner vector and
    // needs no lock.
    std::vector<std::vector<U256>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (std::uint64_t n = 100; n < 104; ++n)
                seen[t].push_back(eval(job_->target, n).value);
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
    EXPECT_NE(seen[0][0], seen[0][1]);
}

}  // namespace
}  // namespace corvane::pow
