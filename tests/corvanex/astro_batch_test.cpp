// The batch hasher against the reference astrobwtv3_hash: worked examples, thousands of random
// inputs, every batch count and every kernel pair this machine runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <corvanex/astro_batch.hpp>
#include <corvanex/astrobwtv3.hpp>
#include <corvanex/kernels.hpp>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hex_util.hpp"
#include "ops/dispatch.hpp"
#include "sha256/sha256.hpp"
#include "suffix/column_sort.hpp"

namespace corvanex {
namespace {

using testing::to_hex;
using Bytes32 = std::array<std::uint8_t, 32>;

// Random inputs with their reference digests, the same sequence for every test. Digests are
// computed when a test first needs them, on a few threads (the reference path takes milliseconds
// per input), so that each test, run in a process of its own, pays only for what it uses.
class Corpus {
  public:
    const Bytes32& in(std::size_t i) const { return in_[i]; }
    const Bytes32& want(std::size_t i) const { return want_[i]; }

    // Makes entries [0, n) ready.
    void ensure(std::size_t n) {
        const std::size_t have = in_.size();
        if (n <= have) return;
        in_.resize(n);
        want_.resize(n);
        for (std::size_t i = have; i < n; ++i)
            for (auto& b : in_[i]) b = static_cast<std::uint8_t>(rng_());
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([this, t, threads, have, n] {
                for (std::size_t i = have + t; i < n; i += threads)
                    astrobwtv3_hash(want_[i].data(), in_[i].data());
            });
        }
        for (auto& th : pool) th.join();
    }

  private:
    std::mt19937_64 rng_{0xA57B};
    std::vector<Bytes32> in_;
    std::vector<Bytes32> want_;
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

// Hashes corpus entries [first, first + count) in batches of `batch` and compares each digest.
void expect_matches(AstroBatchHasher& hasher, std::size_t first, std::size_t count,
                    std::size_t batch) {
    Corpus& c = corpus();
    c.ensure(first + count);
    std::uint8_t in[AstroBatchHasher::kMaxLanes][32];
    std::uint8_t out[AstroBatchHasher::kMaxLanes][32];
    for (std::size_t at = first; at < first + count; at += batch) {
        const std::size_t n = std::min(batch, first + count - at);
        for (std::size_t k = 0; k < n; ++k) std::memcpy(in[k], c.in(at + k).data(), 32);
        hasher.hash(in, out, n);
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_EQ(to_hex(out[k], 32), to_hex(c.want(at + k).data(), 32))
                << "input " << at + k << " in a batch of " << n;
        }
    }
}

TEST(AstroBatchHasher, WorkedExamples) {
    Bytes32 counting, zeros{}, abc;
    for (int k = 0; k < 32; ++k) counting[k] = static_cast<std::uint8_t>(k);
    sha256::hash_one(reinterpret_cast<const std::uint8_t*>("abc"), 3, abc.data());
    const struct {
        const Bytes32* in;
        const char* out;
    } cases[] = {
        {&counting, "11cd306416df0daa4b24080a2862141c46585dbb324ce891bb2c272729d04445"},
        {&zeros, "481071260af5456a81fc11fbc0f484a777a5cadcf891af1b8422b41e2da73d19"},
        {&abc, "2b53f283624a28f9d46f0063d05c2505f0ebe274449de9f1a6504d5c7a5a54ed"},
    };

    AstroBatchHasher hasher;
    std::uint8_t one[32];
    for (const auto& c : cases) {
        hasher.hash_one(c.in->data(), one);
        EXPECT_EQ(to_hex(one, 32), c.out);
    }
    // All three in one batch, hashed in place.
    if (hasher.lanes() >= 3) {
        std::uint8_t batch[3][32];
        for (int k = 0; k < 3; ++k) std::memcpy(batch[k], cases[k].in->data(), 32);
        hasher.hash(batch, batch, 3);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(to_hex(batch[k], 32), cases[k].out) << k;
    }
}

TEST(AstroBatchHasher, UsesTheSelectedKernels) {
    AstroBatchHasher hasher;
    EXPECT_EQ(hasher.kernels(), selected_kernels());
    EXPECT_EQ(hasher.lanes(), sha256::lanes(sha256::selected()));
    EXPECT_LE(hasher.lanes(), AstroBatchHasher::kMaxLanes);
}

// The whole corpus through the hasher the miner uses, in full batches.
TEST(AstroBatchHasher, RandomInputsMatchTheReference) {
    AstroBatchHasher hasher;
    expect_matches(hasher, 0, 2048, hasher.lanes());
}

// Every batch count from 1 to lanes(), one after another on the same hasher, so that lanes are
// reused by inputs of other lengths and short batches follow long ones.
TEST(AstroBatchHasher, EveryBatchCount) {
    for (std::size_t lanes : {std::size_t{16}, std::size_t{8}, std::size_t{5}}) {
        KernelChoice choice = selected_kernels();
        choice.lanes = lanes;
        AstroBatchHasher hasher(choice);
        std::size_t at = 0;
        for (std::size_t count = 1; count <= lanes; ++count) {
            SCOPED_TRACE("lanes " + std::to_string(lanes) + ", count " + std::to_string(count));
            expect_matches(hasher, at, count, count);
            at += count;
        }
        for (std::size_t count = lanes; count >= 1; --count) {
            expect_matches(hasher, at, count, count);
            at += count;
        }
    }
}

// The 32-lane kernel keeps its arrays packed: batches that leave lanes idle, with one lane or
// two, half full and one short of full, and odd counts that split the pairs of branch loops.
TEST(AstroBatchHasher, PackedLanesForEveryKindOfBatch) {
    if (!sha256::self_test(sha256::Kernel::avx512_x32)) GTEST_SKIP() << "this CPU cannot run it";
    KernelChoice choice = selected_kernels();
    choice.digest = sha256::Kernel::avx512_x32;
    choice.lanes = 32;
    AstroBatchHasher hasher(choice);
    std::size_t at = 0;
    for (std::size_t count : {32, 1, 2, 17, 16, 31, 3, 32}) {
        SCOPED_TRACE("count " + std::to_string(count));
        expect_matches(hasher, at, count, count);
        at += count;
    }
}

// Each branch-operation kernel with each SHA-256 kernel that this CPU runs, the portable ones
// included, so that a CPU without the vector features gives the same digests.
TEST(AstroBatchHasher, EveryKernelPair) {
    std::size_t at = 0;
    for (const ops::Kernel branch : ops::kernels()) {
        if (!ops::supported(branch)) continue;
        for (const sha256::Kernel digest : sha256::kernels()) {
            if (!sha256::supported(digest)) continue;
            const KernelChoice choice{branch, digest, suffix::selected(),
                                      std::max<std::size_t>(sha256::lanes(digest), 4)};
            SCOPED_TRACE(describe(choice));
            const std::size_t lanes = choice.lanes;
            AstroBatchHasher hasher(choice);
            ASSERT_EQ(hasher.lanes(), lanes);
            expect_matches(hasher, at, 3 * lanes, lanes);
            at += 3 * lanes;
        }
    }
}

// Each variant of the suffix sorter that this CPU runs, with the best other kernels.
TEST(AstroBatchHasher, EverySortVariant) {
    std::size_t at = 512;
    for (const suffix::Kernel variant : suffix::kernels()) {
        if (!suffix::supported(variant)) continue;
        KernelChoice choice = selected_kernels();
        choice.sort = variant;
        SCOPED_TRACE(describe(choice));
        AstroBatchHasher hasher(choice);
        expect_matches(hasher, at, 3 * hasher.lanes(), hasher.lanes());
        at += 3 * hasher.lanes();
    }
}

}  // namespace
}  // namespace corvanex
