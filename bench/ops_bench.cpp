// Branch-operation kernels on the op and range mix of the main loop.
#include <benchmark/benchmark.h>

#include <corvanex/kernels.hpp>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ops/dispatch.hpp"

namespace {

using namespace corvanex;

struct Call {
    unsigned op, lo, hi;
};

std::vector<Call> loop_like_calls() {
    std::mt19937_64 rng(9);
    std::vector<Call> calls(4096);
    for (auto& c : calls) {
        const std::uint64_t sel = rng();
        const unsigned a = (sel >> 8) & 0xFF, b = (sel >> 16) & 0xFF;
        c.lo = std::min(a, b);
        c.hi = std::max(a, b);
        if (c.hi - c.lo > 32) c.hi = c.lo + ((c.hi - c.lo) & 0x1F);
        c.op = 1 + sel % 252;  // the plain ops
    }
    return calls;
}

// The loop-like calls through kernel `state.range(0)`, each made by call(kernel, block, c).
template <class Call>
void run_calls(benchmark::State& state, Call call) {
    const ops::Kernel id = ops::kernels()[static_cast<std::size_t>(state.range(0))];
    if (!ops::supported(id)) {
        state.SkipWithError("kernel not supported by this CPU");
        return;
    }
    state.SetLabel(std::string(corvanex::kernel_name(id)));
    const ops::OpTable& kernel = ops::table(id);
    const auto calls = loop_like_calls();
    alignas(64) std::uint8_t block[288];
    for (int k = 0; k < 288; ++k) block[k] = static_cast<std::uint8_t>(k * 11 + 3);
    std::size_t n = 0;
    for (auto _ : state) {
        call(kernel, block, calls[n++ & 4095]);
        benchmark::ClobberMemory();
    }
}

void BM_Kernel(benchmark::State& state) {
    run_calls(state, [](const ops::OpTable& kernel, std::uint8_t* block, const Call& c) {
        kernel.ops[c.op](block, c.lo, c.hi);
    });
}
BENCHMARK(BM_Kernel)->DenseRange(0, static_cast<int>(ops::kernels().size()) - 1);

// The same calls through the kernel's apply, the one entry the loop calls.
void BM_KernelApply(benchmark::State& state) {
    run_calls(state, [](const ops::OpTable& kernel, std::uint8_t* block, const Call& c) {
        kernel.apply(block, c.op, c.lo, c.hi);
    });
}
BENCHMARK(BM_KernelApply)->DenseRange(0, static_cast<int>(ops::kernels().size()) - 1);

}  // namespace
