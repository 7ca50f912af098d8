#include <gtest/gtest.h>

#include <array>
#include <corvanex/astrobwtv3.hpp>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "fnv1a.hpp"
#include "hex_util.hpp"
#include "history.hpp"
#include "pipeline.hpp"
#include "salsa20.hpp"
#include "sha256_digest.hpp"

namespace corvanex {
namespace {

using testing::to_hex;

std::array<std::uint8_t, 32> counting_input() {
    std::array<std::uint8_t, 32> in{};
    for (int k = 0; k < 32; ++k) in[k] = static_cast<std::uint8_t>(k);
    return in;
}

TEST(AstroSetup, CountingInputIntermediates) {
    const auto in = counting_input();
    std::uint8_t key[32];
    sha256_digest(key, in.data(), in.size());
    EXPECT_EQ(to_hex(key, 4), "630dcd29");

    std::uint8_t ks[256];
    const std::uint8_t nonce[8] = {};
    salsa20_keystream(ks, sizeof ks, key, nonce);
    EXPECT_EQ(to_hex(ks, 4), "75c4b8be");

    LoopState st;
    setup_loop_state(in.data(), st);
    EXPECT_EQ(to_hex(st.mix_block, 4), "acfd60c7");
    EXPECT_EQ(st.cur_hash, 0xa41e5f55e263bc25ULL);
    EXPECT_EQ(st.acc_hash, st.cur_hash);
    EXPECT_EQ(fnv1a64(st.mix_block, 256), st.cur_hash);
}

TEST(AstroLoop, CountingInputFirstIterations) {
    const auto in = counting_input();
    LoopState st;
    setup_loop_state(in.data(), st);
    auto hist = std::make_unique<History>();
    std::vector<IterationTrace> seen;
    run_main_loop(st, *hist, ReferenceLoopOps{}, [&](const IterationTrace& t) {
        if (seen.size() < 6) seen.push_back(t);
    });
    ASSERT_EQ(seen.size(), 6u);

    EXPECT_EQ(seen[0].selector, 1u);
    EXPECT_EQ(seen[0].op, 1);
    EXPECT_EQ(seen[0].lo, 0);
    EXPECT_EQ(seen[0].hi, 0);
    EXPECT_EQ(seen[0].gap, 0);
    EXPECT_EQ(seen[0].cur_hash, 0x5fbeaea0565de256ULL);
    EXPECT_EQ(seen[0].acc_hash, 0x037636c79ac28508ULL);

    EXPECT_EQ(seen[1].selector, 0x5cc89867cc9f675cULL);
    EXPECT_EQ(seen[1].op, 92);
    EXPECT_EQ(seen[1].lo, 103);
    EXPECT_EQ(seen[1].hi, 127);
    EXPECT_EQ(seen[1].gap, 0);

    EXPECT_EQ(seen[2].op, 11);
    EXPECT_EQ(seen[2].lo, 85);
    EXPECT_EQ(seen[2].hi, 112);
    EXPECT_EQ(seen[2].gap, 48);
    EXPECT_TRUE(seen[2].rc4_pass());

    // Without a hash update the selector moves only with iter_no.
    for (int k = 3; k < 6; ++k) {
        EXPECT_EQ(seen[k].op, 9 + k) << "iteration " << k + 1;
        EXPECT_EQ(seen[k].lo, 85);
        EXPECT_EQ(seen[k].hi, 112);
        EXPECT_EQ(seen[k].cur_hash, seen[2].cur_hash);
    }
}

struct WorkedExample {
    const char* name;
    std::array<std::uint8_t, 32> input;
    std::uint32_t iterations;
    std::uint32_t sort_len;
    const char* output;
};

std::vector<WorkedExample> worked_examples() {
    std::array<std::uint8_t, 32> abc_hash{};
    sha256_digest(abc_hash.data(), "abc", 3);
    return {
        {"counting", counting_input(), 262, 66667,
         "11cd306416df0daa4b24080a2862141c46585dbb324ce891bb2c272729d04445"},
        {"zeros",
         {},
         265,
         67217,
         "481071260af5456a81fc11fbc0f484a777a5cadcf891af1b8422b41e2da73d19"},
        {"sha256_abc", abc_hash, 277, 70105,
         "2b53f283624a28f9d46f0063d05c2505f0ebe274449de9f1a6504d5c7a5a54ed"},
    };
}

TEST(AstroHash, WorkedExamples) {
    for (const auto& ex : worked_examples()) {
        SCOPED_TRACE(ex.name);
        auto hist = std::make_unique<History>();
        build_history(ex.input.data(), *hist);
        EXPECT_EQ(hist->iterations, ex.iterations);
        EXPECT_EQ(hist->sort_len, ex.sort_len);

        std::uint8_t out[32];
        astrobwtv3_hash(out, ex.input.data());
        EXPECT_EQ(to_hex(out, 32), ex.output);
    }
}

// A sorter that reports failure stops the program instead of yielding a hash.
TEST(AstroHashDeathTest, FailingSorterStopsTheProgram) {
    auto hist = std::make_unique<History>();
    build_history(counting_input().data(), *hist);
    std::vector<std::int32_t> sa(hist->sort_len);
    auto failing = [](const std::uint8_t*, std::int32_t*, std::int32_t) { return -2; };
    std::uint8_t out[32];
    EXPECT_DEATH(hash_history(out, *hist, sa.data(), failing, sha256_suffix_array),
                 "assertion failed");
}

// The stopping rule and the length bounds, over inputs the examples do not reach.
TEST(AstroLoop, StopsInsideItsBoundsAndLeavesTheTailZero) {
    std::mt19937_64 rng(7);
    auto hist = std::make_unique<History>();
    for (int n = 0; n < 64; ++n) {
        std::array<std::uint8_t, 32> in;
        for (auto& v : in) v = static_cast<std::uint8_t>(rng());
        build_history(in.data(), *hist);
        const std::uint32_t it = hist->iterations;
        ASSERT_GE(it, kMinIterations);
        ASSERT_LE(it, kMaxIterations);
        const std::uint8_t last255 = hist->bytes[(it - 1) * 256 + 255];
        if (it < kMaxIterations) {
            EXPECT_GE(last255, 0xF0);
        }
        for (std::uint32_t k = kMinIterations; k < it; ++k) {
            EXPECT_LT(hist->bytes[(k - 1) * 256 + 255], 0xF0)
                << "iteration " << k << " should stop";
        }
        ASSERT_GE(hist->sort_len, kMinSortLen);
        ASSERT_LE(hist->sort_len, kMaxSortLen);
        ASSERT_LT(hist->sort_len, it * 256);
        for (std::size_t k = std::size_t{it} * 256; k < kHistoryStorage; ++k)
            ASSERT_EQ(hist->bytes[k], 0) << "offset " << k;
    }
}

// Rows differ only where the loop's trace says they may.
TEST(AstroLoop, TraceBoundsTheChangeBetweenRows) {
    std::mt19937_64 rng(11);
    auto hist = std::make_unique<History>();
    std::vector<IterationTrace> rows;
    for (int n = 0; n < 16; ++n) {
        std::array<std::uint8_t, 32> in;
        for (auto& v : in) v = static_cast<std::uint8_t>(rng());
        std::memset(hist->bytes, 0, sizeof hist->bytes);
        LoopState st;
        setup_loop_state(in.data(), st);
        rows.clear();
        run_main_loop(st, *hist, ReferenceLoopOps{},
                      [&](const IterationTrace& t) { rows.push_back(t); });
        ASSERT_EQ(rows.size(), hist->iterations);
        for (std::uint32_t r = 1; r < hist->iterations; ++r) {
            const IterationTrace& info = rows[r];
            ASSERT_EQ(info.iter_no, r + 1);
            ASSERT_LE(info.lo, info.hi);
            ASSERT_LE(info.hi - info.lo, 32);
            if (info.rc4_pass()) continue;
            const std::uint8_t* prev = hist->bytes + (r - 1) * 256;
            const std::uint8_t* cur = hist->bytes + r * 256;
            for (unsigned k = 0; k < 255; ++k) {
                if (k < info.lo || k > info.hi) {
                    ASSERT_EQ(prev[k], cur[k]) << "row " << r << " byte " << k;
                }
            }
        }
    }
}

}  // namespace
}  // namespace corvanex
