// The fast context against the reference stages.
#include "astro_context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <corvanex/kernels.hpp>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "branch_ops.hpp"
#include "history.hpp"
#include "ops/dispatch.hpp"
#include "random_state.hpp"

namespace corvanex {
namespace {

using testing::random_state;

bool same_state(const LoopState& a, const LoopState& b) {
    return std::memcmp(a.mix_block, b.mix_block, kBlockSize) == 0 && a.rc4 == b.rc4 &&
           a.cur_hash == b.cur_hash && a.acc_hash == b.acc_hash;
}

// The whole branch operation, extra steps included, for every op and kernel.
TEST(KernelLoopOps, MatchesApplyBranchOp) {
    for (const ops::Kernel kernel : ops::kernels()) {
        if (!ops::supported(kernel)) continue;
        SCOPED_TRACE(std::string(kernel_name(kernel)));
        KernelLoopOps fast(kernel);
        std::mt19937_64 rng(3);
        for (unsigned op = 0; op < 256; ++op) {
            for (int rep = 0; rep < 40; ++rep) {
                const unsigned lo = rep < 4 ? 251u + rep : rng() % 256;
                const unsigned hi = rep % 5 == 0 ? lo : std::min(255u, lo + unsigned(rng() % 33));
                LoopState want = random_state(rng);
                LoopState got = want;
                apply_branch_op(want, op, lo, hi);
                fast.apply(got, op, lo, hi);
                ASSERT_TRUE(same_state(want, got)) << "op " << op << " range " << lo << ".." << hi;
            }
        }
    }
}

// Passes with and without an FNV update before them, over every prefix length.
TEST(KernelLoopOps, FnvAndRc4PassMatchReference) {
    std::mt19937_64 rng(4);
    LoopState a = random_state(rng);
    LoopState b = a;
    ReferenceLoopOps ref;
    KernelLoopOps fast(ops::selected());
    for (std::size_t len = 0; len <= 256; ++len) {
        if (len % 3 != 0) {
            ASSERT_EQ(ref.prefix_fnv1a(a, len), fast.prefix_fnv1a(b, len)) << "length " << len;
        }
        ref.rc4_pass(a);
        fast.rc4_pass(b);
        ASSERT_TRUE(same_state(a, b)) << "length " << len;
    }
}

// Whole histories, reused across inputs of different lengths, for every kernel.
TEST(AstroContext, HistoryEqualsTheReference) {
    auto want = std::make_unique<History>();
    for (const ops::Kernel kernel : ops::kernels()) {
        if (!ops::supported(kernel)) continue;
        SCOPED_TRACE(std::string(kernel_name(kernel)));
        AstroContext ctx(kernel);
        std::mt19937_64 rng(5);
        for (int n = 0; n < 48; ++n) {
            std::array<std::uint8_t, 32> in;
            for (auto& v : in) v = static_cast<std::uint8_t>(rng());
            build_history(in.data(), *want);
            const History& got = ctx.build_history(in.data());
            ASSERT_EQ(got.iterations, want->iterations) << "input " << n;
            ASSERT_EQ(got.sort_len, want->sort_len) << "input " << n;
            ASSERT_EQ(0, std::memcmp(got.bytes, want->bytes, sizeof got.bytes)) << "input " << n;
        }
    }
}

// Groups of every size, loops side by side, against one reference history each; lanes are
// reused across groups whose inputs run for different lengths.
TEST(AstroContext, HistoriesSideBySideEqualTheReference) {
    auto want = std::make_unique<History>();
    for (const ops::Kernel kernel : ops::kernels()) {
        if (!ops::supported(kernel)) continue;
        SCOPED_TRACE(std::string(kernel_name(kernel)));
        AstroContext ctx(kernel);
        std::mt19937_64 rng(6);
        for (int group = 0; group < 12; ++group) {
            const std::size_t count = 1 + (group * 3 + group / 4) % AstroContext::kLanes;
            std::uint8_t in[AstroContext::kLanes][32];
            for (std::size_t k = 0; k < count; ++k)
                for (auto& v : in[k]) v = static_cast<std::uint8_t>(rng());
            ctx.build_histories(in, count);
            for (std::size_t k = 0; k < count; ++k) {
                build_history(in[k], *want);
                const History& got = ctx.history(k);
                ASSERT_EQ(got.iterations, want->iterations) << "group " << group << " lane " << k;
                ASSERT_EQ(got.sort_len, want->sort_len) << "group " << group << " lane " << k;
                ASSERT_EQ(0, std::memcmp(got.bytes, want->bytes, sizeof got.bytes))
                    << "group " << group << " lane " << k;
            }
        }
    }
}

}  // namespace
}  // namespace corvanex
