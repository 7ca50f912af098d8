// Counts every heap allocation of the executable that links this file: at the C level (malloc
// and its kin, which OpenSSL, libsodium and the C++ runtime all use) where the C library lets a
// program interpose them, and at operator new otherwise (sanitizer builds own malloc themselves).

#include "support/allocation_count.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
// Clang-style detection; the next test covers the macros GCC defines. A compiler that satisfies
// both only repeats an identical definition, which is legal.
#define CORVANE_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_TEST_SANITIZED 1
#endif

namespace {
// Initialised at compile time, so allocations made by other static constructors before main
// already find a valid counter. Relaxed increments suffice because no other data is published
// through it.
std::atomic<long> g_allocations{0};
}  // namespace

#if defined(__GLIBC__) && !defined(CORVANE_TEST_SANITIZED)
#define CORVANE_TEST_COUNTS_MALLOC 1
extern "C" {
// The glibc allocator under its internal names. The wrappers below must forward to these, since
// calling malloc from the replacement malloc would recurse without end.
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
// Each call counts once, even when the block is resized in place.
void* realloc(void* p, std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(align, n);
}
// Counted inside memalign, so there is no increment here; adding one would count the call twice.
void* aligned_alloc(std::size_t align, std::size_t n) {
    return memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    void* p = memalign(align, n);
    // This function reports failure through its return value, and *out keeps its old value in that
    // case.
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
// Frees leave the counter alone: it holds the number of allocation calls made, not the blocks
// still live, and so never goes down.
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
    // malloc(0) may return null, which would be mistaken for exhausted memory, so a zero size asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array adds one and not two.
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally
    // requires: 100 bytes at alignment 64 give (100 + 63) / 64 * 64 = 128.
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
// Memory from aligned_alloc is released with plain free, so the alignment and size arguments go
// unused in these overloads.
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

namespace corvane::testing {

// The total covers all threads, so the difference between two readings also includes what other
// threads allocated in between.
long allocations_so_far() {
    return g_allocations.load();
}

bool counts_at_malloc() {
#if CORVANE_TEST_COUNTS_MALLOC
    return true;
#else
    return false;
#endif
}

}  // namespace corvane::testing
