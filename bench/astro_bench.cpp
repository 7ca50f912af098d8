// The AstroBWTv3 stages before the suffix sort: set-up plus the main loop, per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <corvanex/astrobwtv3.hpp>
#include <corvanex/kernels.hpp>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "astro_context.hpp"
#include "fnv1a.hpp"
#include "history.hpp"
#include "ops/dispatch.hpp"
#include "rc4.hpp"
#include "siphash.hpp"
#include "xxh64.hpp"

namespace {

using namespace corvanex;

// On a shared machine the fastest repetition is the steadiest figure.
double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Seeding mt19937_64 with a constant gives the same 64 inputs on each call and each platform, so
// the loop benchmarks here work on identical data and their times can be compared.
std::vector<std::array<std::uint8_t, 32>> inputs() {
    std::mt19937_64 rng(42);
    std::vector<std::array<std::uint8_t, 32>> v(64);
    for (auto& in : v)
        for (auto& b : in) b = static_cast<std::uint8_t>(rng());
    return v;
}

// The whole reference hash, for the share of the loop in it.
void BM_HashReference(benchmark::State& state) {
    const auto ins = inputs();
    std::uint8_t out[32];
    std::size_t n = 0;
    for (auto _ : state) {
        // The post-incremented counter walks the 64 inputs in order and wraps, so input 0 follows
        // input 63. The time is thus a mean over inputs, not the cost of one that happens to be
        // cheap or dear.
        astrobwtv3_hash(out, ins[n++ % ins.size()].data());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_HashReference);

void BM_LoopReference(benchmark::State& state) {
    const auto ins = inputs();
    // One History is made before timing starts and overwritten by each call, which keeps the
    // allocation out of the figure.
    auto hist = std::make_unique<History>();
    std::size_t n = 0;
    for (auto _ : state) {
        build_history(ins[n++ % ins.size()].data(), *hist);
        benchmark::DoNotOptimize(hist->sort_len);
    }
}
// The library hands `fastest` one value per repetition, so "min" says something only when the
// benchmark runs with several repetitions.
BENCHMARK(BM_LoopReference)->ComputeStatistics("min", fastest);

// The kernel that the benchmark's argument names, labelled; none, with the benchmark skipped,
// when this CPU cannot run it.
std::optional<ops::Kernel> kernel_of(benchmark::State& state) {
    // The argument is an index into ops::kernels() and is not checked here. The registrations
    // below keep it in range with DenseRange, whose upper bound is inclusive, hence their size() -
    // 1.
    const ops::Kernel kernel = ops::kernels()[static_cast<std::size_t>(state.range(0))];
    if (!ops::supported(kernel)) {
        // SkipWithError only marks the run as failed and does not leave the function, so callers
        // must test the empty result and return before they dereference it to build a context.
        state.SkipWithError("kernel not supported by this CPU");
        return std::nullopt;
    }
    state.SetLabel(std::string(corvanex::kernel_name(kernel)));
    return kernel;
}

// The context with each kernel this CPU runs.
void BM_LoopContext(benchmark::State& state) {
    const auto kernel = kernel_of(state);
    if (!kernel) return;
    const auto ins = inputs();
    // The context is built once per run and reused by each iteration, so its construction is not
    // timed.
    AstroContext ctx(*kernel);
    std::size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ctx.build_history(ins[n++ % ins.size()].data()).sort_len);
}
BENCHMARK(BM_LoopContext)
    ->DenseRange(0, static_cast<int>(ops::kernels().size()) - 1)
    ->ComputeStatistics("min", fastest);

// The loops of two inputs side by side, as the batch hasher runs them; time per input.
void BM_LoopPairContext(benchmark::State& state) {
    const auto kernel = kernel_of(state);
    if (!kernel) return;
    const auto ins = inputs();
    // The inputs are copied into plain arrays that lie back to back, because build_histories takes
    // a pointer to the first of a run of 32-byte inputs.
    std::vector<std::uint8_t[32]> pairs(ins.size());
    for (std::size_t k = 0; k < ins.size(); ++k) std::memcpy(pairs[k], ins[k].data(), 32);
    AstroContext ctx(*kernel);
    constexpr std::size_t kPair = 2;
    std::size_t n = 0;
    for (auto _ : state) {
        ctx.build_histories(&pairs[n], kPair);
        // The modulus is 63, not 64, so that n + 1 stays inside the 64 inputs. n runs 0, 2, ...
        // 62, then 64 % 63 = 1, 3, ... 61, then 63 % 63 = 0. All 63 neighbouring pairs get their
        // turn before the cycle repeats.
        n = (n + kPair) % (pairs.size() - 1);
        for (std::size_t k = 0; k < kPair; ++k) benchmark::DoNotOptimize(ctx.history(k).sort_len);
    }
    // Two items count per iteration, so the items-per-second figure is in inputs, while an
    // iteration's time covers the pair.
    state.SetItemsProcessed(state.iterations() * kPair);
}
BENCHMARK(BM_LoopPairContext)
    ->DenseRange(0, static_cast<int>(ops::kernels().size()) - 1)
    ->ComputeStatistics("min", fastest);

void BM_Rc4Pass(benchmark::State& state) {
    Rc4State st;
    std::uint8_t key[256], block[256] = {};
    // Multiplying by the odd number 7 modulo 256 makes all 256 key bytes distinct: 1, 8, 15, and
    // at k = 37 the value 260 wraps to 4.
    for (int k = 0; k < 256; ++k) key[k] = static_cast<std::uint8_t>(k * 7 + 1);
    rc4_init(st, key, 256);
    for (auto _ : state) {
        // The block is encrypted in place and the state is not set up again between iterations, so
        // key set-up stays out of the time. BM_Rc4Init measures that part.
        rc4_xor(st, block, 256);
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(state.iterations() * 256);
}
BENCHMARK(BM_Rc4Pass)->ComputeStatistics("min", fastest);

// Key, block and length match BM_Rc4Pass; keep the two set-ups alike, or their times no longer
// compare rc4_xor with rc4_xor_fast.
void BM_Rc4PassFast(benchmark::State& state) {
    Rc4State st;
    std::uint8_t key[256], block[256] = {};
    for (int k = 0; k < 256; ++k) key[k] = static_cast<std::uint8_t>(k * 7 + 1);
    rc4_init(st, key, 256);
    for (auto _ : state) {
        rc4_xor_fast(st, block, 256);
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(state.iterations() * 256);
}
BENCHMARK(BM_Rc4PassFast)->ComputeStatistics("min", fastest);

// A pass's keystream drawn together with FNV-1a of a prefix of the given length.
void BM_Rc4KeystreamFnv(benchmark::State& state) {
    Rc4State st;
    std::uint8_t key[256], block[256], ks[256];
    for (int k = 0; k < 256; ++k) key[k] = block[k] = static_cast<std::uint8_t>(k * 7 + 1);
    rc4_init(st, key, 256);
    const auto len = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rc4_keystream_fnv1a64(st, ks, block, len));
        // Only the returned hash is consumed above. The clobber makes the compiler treat the
        // writes to ks as observed too.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Rc4KeystreamFnv)
    ->Arg(0)
    ->Arg(64)
    ->Arg(128)
    ->Arg(192)
    ->Arg(255)
    ->ComputeStatistics("min", fastest);

// Two streams' keystreams side by side, as the loop draws them, each with FNV-1a of a prefix of
// the given length; time per pair.
void BM_Rc4KeystreamsPair(benchmark::State& state) {
    Rc4State a, b;
    std::uint8_t key[256], block[256];
    alignas(64) std::uint8_t ks[2][256];
    for (int k = 0; k < 256; ++k) key[k] = block[k] = static_cast<std::uint8_t>(k * 7 + 1);
    rc4_init(a, key, 256);
    // Flipping one bit, which turns the first key byte from 1 into 0, gives the second state a
    // different key and so a stream of its own.
    key[0] ^= 1;
    rc4_init(b, key, 256);
    Rc4State* const st[2] = {&a, &b};
    const std::uint8_t* const data[2] = {block, block};
    const std::size_t len[2] = {static_cast<std::size_t>(state.range(0)),
                                static_cast<std::size_t>(state.range(0))};
    std::uint64_t fnv[2];
    for (auto _ : state) {
        rc4_keystreams_fnv1a64(st, ks, data, len, fnv, 2);
        benchmark::DoNotOptimize(fnv);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Rc4KeystreamsPair)->Arg(0)->Arg(128)->Arg(255)->ComputeStatistics("min", fastest);

void BM_Rc4Init(benchmark::State& state) {
    Rc4State st;
    std::uint8_t key[256];
    for (int k = 0; k < 256; ++k) key[k] = static_cast<std::uint8_t>(k * 7 + 1);
    for (auto _ : state) {
        // The same key is set up afresh in each iteration. Passing the whole state to
        // DoNotOptimize keeps a set-up whose result is overwritten by the next one from being
        // dropped.
        rc4_init(st, key, 256);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_Rc4Init)->ComputeStatistics("min", fastest);

void BM_Rc4InitFast(benchmark::State& state) {
    Rc4State st;
    std::uint8_t key[256];
    for (int k = 0; k < 256; ++k) key[k] = static_cast<std::uint8_t>(k * 7 + 1);
    for (auto _ : state) {
        rc4_init256_fast(st, key);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_Rc4InitFast)->ComputeStatistics("min", fastest);

// Times f on the first `len` bytes of a fixed block, with `len` taken from the benchmark's
// argument, which must not exceed 256. The clobber tells the compiler that the block may have
// changed, so it cannot hash once and reuse the result.
template <class F>
void prefix_hash_bench(benchmark::State& state, F f) {
    std::uint8_t block[256];
    for (int k = 0; k < 256; ++k) block[k] = static_cast<std::uint8_t>(k * 13 + 5);
    const auto len = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(block, len));
        benchmark::ClobberMemory();
    }
}

void BM_Fnv1a(benchmark::State& s) {
    prefix_hash_bench(s, [](auto p, auto n) { return fnv1a64(p, n); });
}
void BM_Xxh64(benchmark::State& s) {
    prefix_hash_bench(s, [](auto p, auto n) { return xxh64(p, n, 0); });
}
void BM_SipHash(benchmark::State& s) {
    prefix_hash_bench(s, [](auto p, auto n) { return siphash24(3, 5, p, n); });
}
// These three share the length 128, half the block, so their times compare directly.
BENCHMARK(BM_Fnv1a)->Arg(128);
BENCHMARK(BM_Xxh64)->Arg(128);
BENCHMARK(BM_SipHash)->Arg(128);

}  // namespace
