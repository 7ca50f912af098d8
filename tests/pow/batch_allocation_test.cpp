// The fast path allocates nothing per nonce once its evaluator is made. Every heap allocation of
// this executable is counted: at the C level (malloc and its kin, which OpenSSL, libsodium and
// the C++ runtime all use) where the C library lets a program interpose them, and at
// operator new otherwise (sanitizer builds own malloc themselves).

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "header_fixture.hpp"
#include "pow/batch_evaluator.hpp"
#include "pow/mining_job.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define CORVANE_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_TEST_SANITIZED 1
#endif

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

#if defined(__GLIBC__) && !defined(CORVANE_TEST_SANITIZED)
#define CORVANE_TEST_COUNTS_MALLOC 1
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
    return memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    void* p = memalign(align, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) {
    __libc_free(p);
}
}
#else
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
void* operator new(std::size_t size, std::align_val_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return operator new(size, align);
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
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
#endif

namespace corvane::pow {
namespace {

TEST(BatchEvaluatorAllocations, NoneAcrossThe256NoncesAfterTheFirstBatch) {
    protowire::RpcBlock block;
    *block.mutable_header() = testing::sample_header();
    auto created = MiningJob::create(std::move(block));
    ASSERT_TRUE(created.ok());
    const MiningJob& job = *created.value();

    // The counter must see the allocations that do happen.
    const long at_start = g_allocations.load();
    BatchEvaluator eval;
    ASSERT_GT(g_allocations.load(), at_start);

    std::vector<PowValue> values(eval.batch_size());
    std::uint64_t nonce = 0x7000;
    eval.evaluate(job.pow_state, job.matrix, job.target, nonce, values.size(), values.data());
    nonce += values.size();

    const long before = g_allocations.load();
    std::uint64_t evaluated = 0;
    while (evaluated < 256) {
        eval.evaluate(job.pow_state, job.matrix, job.target, nonce, values.size(), values.data());
        nonce += values.size();
        evaluated += values.size();
    }
    const long allocations = g_allocations.load() - before;
    EXPECT_EQ(allocations, 0) << "over " << evaluated << " nonces";
#if CORVANE_TEST_COUNTS_MALLOC
    std::printf("counted at malloc: %ld allocations over %llu nonces\n", allocations,
                static_cast<unsigned long long>(evaluated));
#else
    std::printf("counted at operator new: %ld allocations over %llu nonces\n", allocations,
                static_cast<unsigned long long>(evaluated));
#endif
}

}  // namespace
}  // namespace corvane::pow
