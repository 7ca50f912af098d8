// The per-nonce stages around AstroBWTv3 (nonce Keccak, matrix step, matrix Keccak, comparison)
// must not allocate: every global allocation in this executable is counted.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "pow/evaluate.hpp"
#include "pow/matrix.hpp"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Replacement allocation functions: they pair malloc with free by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace corvane::pow {
namespace {

TEST(HotPath, StagesOutsideAstroBwtDoNotAllocate) {
    Hash256 pre{};
    pre.bytes[0] = 1;
    const hasher::NonceHasher state(pre, 42);
    const PowMatrix matrix = PowMatrix::generate(pre);
    const U256 target = U256::from_limbs(0, 0, 0, 1);

    const long before = g_allocations.load();
    bool found = false;
    for (std::uint64_t nonce = 0; nonce < 16; ++nonce) {
        const Hash256 seed = state.finalize(nonce);
        const Hash256 mixed = apply_matrix(matrix, seed);
        found |= meets_target(U256::from_hash(hasher::matrix_hash(mixed)), target);
    }
    EXPECT_EQ(g_allocations.load() - before, 0);
    (void)found;
}

}  // namespace
}  // namespace corvane::pow
