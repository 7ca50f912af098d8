// The per-nonce stages around AstroBWTv3 (nonce Keccak, matrix step, matrix Keccak, comparison)
// must not allocate: every global allocation in this executable is counted.

#include <gtest/gtest.h>

#include "pow/evaluate.hpp"
#include "pow/matrix.hpp"
#include "support/allocation_count.hpp"

namespace corvane::pow {
namespace {

TEST(HotPath, StagesOutsideAstroBwtDoNotAllocate) {
    Hash256 pre{};
    pre.bytes[0] = 1;
    const hasher::NonceHasher state(pre, 42);
    const PowMatrix matrix = PowMatrix::generate(pre);
    const U256 target = U256::from_limbs(0, 0, 0, 1);

    const long before = corvane::testing::allocations_so_far();
    bool found = false;
    for (std::uint64_t nonce = 0; nonce < 16; ++nonce) {
        const Hash256 seed = state.finalize(nonce);
        const Hash256 mixed = apply_matrix(matrix, seed);
        found |= meets_target(U256::from_hash(hasher::matrix_hash(mixed)), target);
    }
    EXPECT_EQ(corvane::testing::allocations_so_far() - before, 0);
    (void)found;
}

}  // namespace
}  // namespace corvane::pow
