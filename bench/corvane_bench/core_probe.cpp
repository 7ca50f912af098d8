#include "core_probe.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#include <x86intrin.h>
#endif

namespace corvane::bench {

#if defined(__x86_64__)

namespace {

// TSC ticks for `iterations` rounds of eight dependent additions: eight cycles each.
std::uint64_t dependent_ticks(long iterations) {
    std::uint64_t x = 0;
    const std::uint64_t t0 = __rdtsc();
    for (long i = 0; i < iterations; ++i) {
        asm volatile(
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
            : "+r"(x));
    }
    return __rdtsc() - t0;
}

#define CORVANE_EIGHT_ADDS                                     \
    "add $1, %0\n\tadd $1, %1\n\tadd $1, %2\n\tadd $1, %3\n\t" \
    "add $1, %4\n\tadd $1, %5\n\tadd $1, %6\n\tadd $1, %7\n\t"

// TSC ticks for `iterations` rounds of 32 independent additions and the loop's two instructions.
std::uint64_t independent_ticks(long iterations) {
    std::uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
    const std::uint64_t t0 = __rdtsc();
    for (long i = 0; i < iterations; ++i) {
        asm volatile(CORVANE_EIGHT_ADDS CORVANE_EIGHT_ADDS CORVANE_EIGHT_ADDS CORVANE_EIGHT_ADDS
                     : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f), "+r"(g), "+r"(h));
    }
    return __rdtsc() - t0;
}

#undef CORVANE_EIGHT_ADDS

constexpr std::size_t kVectorBytes = 32 * 1024;

// One pass over `buffer`: every 256-bit vector loaded, incremented and stored back.
__attribute__((target("avx2"))) void vector_pass(std::uint8_t* buffer) {
    const __m256i one = _mm256_set1_epi32(1);
    for (std::size_t offset = 0; offset < kVectorBytes; offset += 32) {
        auto* at = reinterpret_cast<__m256i*>(buffer + offset);
        _mm256_store_si256(at, _mm256_add_epi32(_mm256_load_si256(at), one));
    }
}

}  // namespace

double core_issue_rate() {
    constexpr long kChain = 200'000;  // 1.6 million cycles
    constexpr long kStream = 50'000;  // 1.7 million instructions
    // Cycles per tick from the chains on both sides of the stream, in case the clock moves.
    const std::uint64_t before = dependent_ticks(kChain);
    const std::uint64_t stream = independent_ticks(kStream);
    const std::uint64_t after = dependent_ticks(kChain);
    const double cycles_per_tick = 2.0 * 8.0 * kChain / static_cast<double>(before + after);
    const double instructions_per_tick = 34.0 * kStream / static_cast<double>(stream);
    return instructions_per_tick / cycles_per_tick;
}

double addition_rate(double seconds) {
    using Clock = std::chrono::steady_clock;
    constexpr long kStream = 50'000;  // 1.6 million additions, about 0.5 ms
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    long streams = 0;
    Clock::time_point now;
    do {
        independent_ticks(kStream);
        ++streams;
        now = Clock::now();
    } while (now < until);
    const double elapsed = std::chrono::duration<double>(now - start).count();
    return 32.0 * kStream * static_cast<double>(streams) / elapsed / 1e9;
}

double vector_rate(double seconds) {
    if (!__builtin_cpu_supports("avx2")) return 0;
    using Clock = std::chrono::steady_clock;
    alignas(64) std::uint8_t buffer[kVectorBytes] = {};
    constexpr int kPasses = 64;  // 2 MB loaded and stored, about 15 us on a fast core
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    long rounds = 0;
    Clock::time_point now;
    do {
        for (int i = 0; i < kPasses; ++i) vector_pass(buffer);
        asm volatile("" : : "r"(buffer) : "memory");
        ++rounds;
        now = Clock::now();
    } while (now < until);
    const double elapsed = std::chrono::duration<double>(now - start).count();
    return 2.0 * kVectorBytes * kPasses * static_cast<double>(rounds) / elapsed / 1e9;
}

#else

double core_issue_rate() {
    return 0;
}

double addition_rate(double) {
    return 0;
}

double vector_rate(double) {
    return 0;
}

#endif

}  // namespace corvane::bench
