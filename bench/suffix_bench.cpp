// Suffix arrays of AstroBWTv3 histories: libdivsufsort against the row-structured sorter, on the
// same 50 real histories. Each iteration of the first ones sorts one history (kernel 0, 1, 2:
// portable, AVX2, AVX-512); the last times a pass over all 50 with both and reports the
// milliseconds per history and the speed-up.
#include <benchmark/benchmark.h>
#include <divsufsort.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "history.hpp"
#include "suffix/suffix_sorter.hpp"

namespace {

using namespace corvanex;
using suffix::SuffixSorter;

constexpr int kHistories = 50;

const std::vector<std::unique_ptr<History>>& histories() {
    static const std::vector<std::unique_ptr<History>> all = [] {
        std::vector<std::unique_ptr<History>> v;
        std::mt19937_64 rng(2024);
        for (int i = 0; i < kHistories; ++i) {
            std::uint8_t in[32];
            for (auto& b : in) b = static_cast<std::uint8_t>(rng());
            v.push_back(std::make_unique<History>());
            build_history(in, *v.back());
        }
        return v;
    }();
    return all;
}

void sort_divsufsort(const History& h, std::int32_t* sa) {
    divsufsort(h.bytes, sa, static_cast<std::int32_t>(h.sort_len));
}

template <class Sort>
void run_per_history(benchmark::State& state, Sort sort) {
    const auto& hs = histories();
    std::vector<std::int32_t> sa(SuffixSorter::kDefaultCapacity);
    std::size_t k = 0;
    for (auto _ : state) {
        sort(*hs[k++ % hs.size()], sa.data());
        benchmark::DoNotOptimize(sa.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Divsufsort(benchmark::State& state) {
    run_per_history(state, sort_divsufsort);
}
BENCHMARK(BM_Divsufsort);

// As the pipeline calls it: on the padded history buffer, with the variant chosen at run time.
void BM_SuffixSorter(benchmark::State& state) {
    SuffixSorter sorter;
    run_per_history(state, [&](const History& h, std::int32_t* sa) {
        sorter.sort_padded(h.bytes, h.sort_len, sa);
    });
    state.counters["sorter_bytes"] = static_cast<double>(sorter.memory_bytes());
}
BENCHMARK(BM_SuffixSorter);

// Each variant of the structured sort that this processor runs.
void BM_SuffixSorterVariant(benchmark::State& state) {
    const auto kernel = static_cast<suffix::Kernel>(state.range(0));
    if (!suffix::supported(kernel)) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    SuffixSorter sorter;
    sorter.use_kernel(kernel);
    run_per_history(state, [&](const History& h, std::int32_t* sa) {
        sorter.sort_padded(h.bytes, h.sort_len, sa);
    });
}
BENCHMARK(BM_SuffixSorterVariant)
    ->ArgName("kernel")
    ->Arg(static_cast<int>(suffix::Kernel::portable))
    ->Arg(static_cast<int>(suffix::Kernel::avx2))
    ->Arg(static_cast<int>(suffix::Kernel::avx512));

// With the copy into the sorter's own padded buffer.
void BM_SuffixSorterCopy(benchmark::State& state) {
    SuffixSorter sorter;
    run_per_history(
        state, [&](const History& h, std::int32_t* sa) { sorter.sort(h.bytes, h.sort_len, sa); });
}
BENCHMARK(BM_SuffixSorterCopy);

// The general construction that backs the structured one up.
void BM_SuffixSorterGeneral(benchmark::State& state) {
    SuffixSorter sorter;
    run_per_history(state, [&](const History& h, std::int32_t* sa) {
        sorter.sort_general(h.bytes, h.sort_len, sa);
    });
}
BENCHMARK(BM_SuffixSorterGeneral);

// Both over all 50 histories per iteration, one pass after the other.
void BM_SpeedupOverDivsufsort(benchmark::State& state) {
    const auto& hs = histories();
    SuffixSorter sorter;
    std::vector<std::int32_t> sa(SuffixSorter::kDefaultCapacity);
    using Clock = std::chrono::steady_clock;
    double reference = 0, ours = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const auto& h : hs) sort_divsufsort(*h, sa.data());
        const auto t1 = Clock::now();
        for (const auto& h : hs) sorter.sort_padded(h->bytes, h->sort_len, sa.data());
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(sa.data());
        reference += std::chrono::duration<double>(t1 - t0).count();
        ours += std::chrono::duration<double>(t2 - t1).count();
    }
    const double calls = static_cast<double>(state.iterations()) * kHistories;
    state.counters["divsufsort_ms"] = 1e3 * reference / calls;
    state.counters["sorter_ms"] = 1e3 * ours / calls;
    state.counters["ratio"] = ours > 0 ? reference / ours : 0;
}
BENCHMARK(BM_SpeedupOverDivsufsort)->Unit(benchmark::kMillisecond);

}  // namespace
