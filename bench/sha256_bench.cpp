// SHA-256 of suffix-array-sized messages: OpenSSL's single-buffer code against the portable
// reference and the multi-buffer kernels. Compare bytes_per_second (or msg, the time per message)
// with BM_OpenSsl's.

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "cpu_features.hpp"
#include "sha256/lanes.hpp"
#include "sha256/multi_buffer.hpp"
#include "sha256/openssl.hpp"
#include "sha256/packed_words.hpp"
#include "sha256/portable.hpp"
#include "sha256/sha256.hpp"

namespace {

using namespace corvanex::sha256;

constexpr std::size_t message_len = 280000;  // 70,000 suffix-array entries

// `count` separate messages, each in its own buffer like the suffix arrays of a batch.
struct Messages {
    std::vector<std::vector<std::uint8_t>> buffers;
    std::vector<const std::uint8_t*> msgs;
    std::vector<std::size_t> lens;
    std::vector<std::array<std::uint8_t, digest_size>> digests;

    explicit Messages(const std::vector<std::size_t>& lengths) {
        std::mt19937_64 rng(1);
        for (std::size_t len : lengths) {
            buffers.emplace_back(len);
            for (auto& b : buffers.back()) b = static_cast<std::uint8_t>(rng());
            msgs.push_back(buffers.back().data());
            lens.push_back(len);
        }
        digests.resize(lengths.size());
    }
    Messages(std::size_t count, std::size_t len) : Messages(std::vector<std::size_t>(count, len)) {}

    std::uint8_t (*out())[digest_size] {
        return reinterpret_cast<std::uint8_t(*)[digest_size]>(digests.data());
    }
    std::size_t total() const {
        std::size_t t = 0;
        for (std::size_t len : lens) t += len;
        return t;
    }
};

void report(benchmark::State& state, const Messages& m) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.total()));
    state.counters["msg"] =
        benchmark::Counter(static_cast<double>(state.iterations() * m.msgs.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <void (*Hash)(const std::uint8_t*, std::size_t, std::uint8_t*)>
void BM_Single(benchmark::State& state) {
    Messages m(1, message_len);
    for (auto _ : state) {
        Hash(m.msgs[0], m.lens[0], m.digests[0].data());
        benchmark::DoNotOptimize(m.digests[0]);
    }
    report(state, m);
}

void openssl_sha256(const std::uint8_t* msg, std::size_t len, std::uint8_t* out) {
    SHA256(msg, len, out);
}

// The yardstick: OpenSSL's one-shot SHA256.
BENCHMARK(BM_Single<openssl_sha256>)->Name("BM_OpenSsl");
BENCHMARK(BM_Single<hash_portable>)->Name("BM_Portable");
BENCHMARK(BM_Single<hash_one>)->Name("BM_HashOne");

// All lanes busy with equal lengths: the effective time per message of a full batch.
template <std::size_t L, LaneKernel<L> K, Kernel Needs>
void BM_Lanes(benchmark::State& state) {
    if (!supported(Needs)) {
        state.SkipWithError("this CPU cannot run the kernel");
        return;
    }
    Messages m(static_cast<std::size_t>(state.range(0)), message_len);
    for (auto _ : state) {
        hash_lanes<L>(K, compress_openssl, m.msgs.data(), m.lens.data(), m.msgs.size(), m.out());
        benchmark::DoNotOptimize(m.digests.data());
    }
    report(state, m);
}

BENCHMARK(BM_Lanes<8, compress_x8_avx2, Kernel::avx2>)->Name("BM_X8Avx2")->Arg(8);
BENCHMARK(BM_Lanes<8, compress_x8_avx2_gather, Kernel::avx2>)->Name("BM_X8Avx2Gather")->Arg(8);
BENCHMARK(BM_Lanes<16, compress_x16_avx512, Kernel::avx512>)->Name("BM_X16Avx512")->Arg(16);
BENCHMARK(BM_Lanes<16, compress_x16_avx512_gather, Kernel::avx512>)
    ->Name("BM_X16Avx512Gather")
    ->Arg(16);
BENCHMARK(BM_Lanes<32, compress_x32_avx512, Kernel::avx512_x32>)->Name("BM_X32Avx512")->Arg(32);
BENCHMARK(BM_Lanes<8, compress_x8_avx512vl, Kernel::avx512vl_x8>)->Name("BM_X8Avx512Vl")->Arg(8);
BENCHMARK(BM_Lanes<16, compress_x16_avx512vl, Kernel::avx512vl_x16>)
    ->Name("BM_X16Avx512Vl")
    ->Arg(16);
BENCHMARK(BM_Lanes<2, compress_x2_shani, Kernel::shani_x2>)->Name("BM_X2Shani")->Arg(2);
BENCHMARK(BM_Lanes<4, compress_x4_shani, Kernel::shani_x4>)->Name("BM_X4Shani")->Arg(4);
BENCHMARK(BM_Lanes<8, compress_x8_shani, Kernel::shani_x8>)->Name("BM_X8Shani")->Arg(8);

// The 32-lane kernels over packed words, the packing not timed: all lanes busy (Arg 0) or a batch
// of suffix-array lengths as in BM_HashManyRagged (Arg 1), whose last lanes run on their own.
template <void (*Wide)(PackedLanes<32>&, std::size_t),
          void (*Narrow)(PackedLanes<16>&, std::size_t), bool Vbmi>
void BM_X32Avx512Packed(benchmark::State& state) {
    if (!supported(Kernel::avx512_x32) ||
        (Vbmi && !corvanex::cpu::has(corvanex::cpu::Feature::avx512vbmi))) {
        state.SkipWithError("this CPU cannot run the kernel");
        return;
    }
    constexpr std::size_t count = 32;
    std::mt19937 rng(5);
    std::vector<std::size_t> lengths(count, message_len / 4);
    if (state.range(0) != 0)
        for (auto& len : lengths) len = 65792 + rng() % (70911 - 65792 + 1);
    std::vector<std::vector<std::uint16_t>> low(count), high(count);
    std::vector<PackedWords> msgs;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t words = lengths[i];
        std::vector<std::int32_t> w(words);
        for (auto& x : w) x = static_cast<std::int32_t>(rng() & 0x1FFFF);
        low[i].resize(packed_low_entries(words));
        high[i].resize(packed_high_entries(words));
        pack_words(w.data(), words, low[i].data(), high[i].data());
        msgs.push_back({low[i].data(), high[i].data(), words});
        total += 4 * words;
    }
    std::vector<std::array<std::uint8_t, digest_size>> digests(count);
    auto* out = reinterpret_cast<std::uint8_t(*)[digest_size]>(digests.data());
    for (auto _ : state) {
        hash_packed_lanes(Wide, Narrow, compress_openssl, msgs.data(), count, out);
        benchmark::DoNotOptimize(digests.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
    state.counters["msg"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_X32Avx512Packed<compress_x32_avx512_packed, compress_x16_avx512_packed, false>)
    ->Name("BM_X32Avx512Packed")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(BM_X32Avx512Packed<compress_x32_avx512vbmi_packed, compress_x16_avx512vbmi_packed, true>)
    ->Name("BM_X32Avx512PackedVbmi")
    ->Arg(0)
    ->Arg(1);

// The pipeline's case through the public entry point: a batch of suffix arrays of random lengths
// (65,792 to 70,911 entries), so lanes end at different blocks.
void BM_HashManyRagged(benchmark::State& state) {
    std::mt19937 rng(5);
    std::vector<std::size_t> lengths(static_cast<std::size_t>(state.range(0)));
    for (auto& len : lengths) len = 4 * (65792 + rng() % (70911 - 65792 + 1));
    Messages m(lengths);
    for (auto _ : state) {
        hash_many(m.msgs.data(), m.lens.data(), m.msgs.size(), m.out());
        benchmark::DoNotOptimize(m.digests.data());
    }
    report(state, m);
}
BENCHMARK(BM_HashManyRagged)->Arg(16)->Arg(8)->Arg(32);

}  // namespace
