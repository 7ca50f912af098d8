// The choice of kernels by measurement. Each family is timed on real work with the others fixed,
// in rounds that alternate the candidates, and the least time of a candidate over the rounds
// counts (a round that another process interrupted only ever looks slower):
//   1. the sort kernels, sorting the histories of a few inputs;
//   2. the SHA-256 kernels, each at its own batch width, through whole batches of AstroBWTv3 with
//      that sort kernel and the default branch kernel, so that the cost of the wider batches to
//      the sort (suffix arrays that leave the core's cache before they are hashed) counts too;
//      each timed run follows an untimed batch of the same kernel, as in mining, where one hasher
//      runs batch after batch;
//   3. the branch kernels through whole batches with the kernels of steps 1 and 2: alone, the
//      vector kernels build a history faster, but among the sort's and the SHA-256 code the
//      256 small functions of a vector kernel compete for the instruction cache.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <corvanex/astro_batch.hpp>
#include <corvanex/kernels.hpp>
#include <cstring>
#include <memory>
#include <vector>

#include "astro_context.hpp"
#include "check.hpp"
#include "history.hpp"
#include "ops/dispatch.hpp"
#include "sha256/sha256.hpp"
#include "suffix/column_sort.hpp"
#include "suffix/suffix_sorter.hpp"

namespace corvanex {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
// Inputs per timed step: the histories of step 1, and the hashes of steps 2 and 3 (multiples of
// every batch width).
constexpr std::size_t kHistories = 3;
constexpr std::size_t kHashes = 32;
// Steps 2 and 3 time whole batches: two rounds of every candidate (one round, which another
// process may have interrupted, could drop the best), then more rounds among those within
// kClose of the best. Most candidates fall 15 % or more behind at once; the close ones
// take more work to tell apart. On Zen 5 the 32- and 16-lane SHA-256 kernels mine 1 to 3 %
// apart, and their times on a few batches depend on the inputs too: on 64 the 32-lane kernel
// led by 1 % and lost about one start in six on a busy host, on 256 it led by about 2 %.
constexpr int kFirstRounds = 2;
constexpr double kClose = 1.08;
constexpr std::size_t kDigestHashes = 4 * kHashes;
constexpr int kDigestCloseRounds = 6;
// The branch kernels lie within 3 % of each other with any SHA-256 kernel.
constexpr std::size_t kBranchHashes = 2 * kHashes;
constexpr int kBranchCloseRounds = 5;
// The close rounds of each step end early once the whole measurement has run this long, so that
// a slow CPU (or a build with sanitizers) keeps its start-up short; on Zen 5 at 4.4 GHz the
// SHA-256 step ends at about 0.75 s and the branch step at about 1.2 s.
constexpr std::chrono::milliseconds kDigestBudget{1000};
constexpr std::chrono::milliseconds kBranchBudget{1500};

std::atomic<int> chosen_lanes{0};  // 0: the selected SHA-256 kernel's own count

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Distinct inputs, the same on every run.
void make_inputs(std::uint8_t (*in)[32], std::size_t count) {
    std::uint64_t x = 0x2545f4914f6cdd1dULL;
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t i = 0; i < 32; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            in[k][i] = static_cast<std::uint8_t>(x >> 40);
        }
    }
}

template <class K>
std::vector<K> candidates(std::span<const K> all, bool (*self_test)(K)) {
    std::vector<K> out;
    for (K k : all)
        if (self_test(k)) out.push_back(k);
    return out;
}

// Runs `time_one(i)` for every candidate in alternating rounds and returns the index of the one
// with the least time. After `rounds`, the candidates within `close` of the best so far, when
// there are more than one, run up to `close_rounds` more among themselves, none after `until`:
// kernels that lie a few per cent apart need more rounds to tell apart than those far behind need
// to drop out.
template <class F>
std::size_t fastest(std::size_t count, F&& time_one, int rounds = kRounds, double close = 1.0,
                    int close_rounds = 0, Clock::time_point until = {}) {
    std::vector<double> best(count, 1e300);
    auto run_rounds = [&](const std::vector<std::size_t>& among, int n, bool bounded) {
        for (int round = 0; round < n && !(bounded && Clock::now() >= until); ++round) {
            for (std::size_t j = 0; j < among.size(); ++j) {
                // Alternate the order too, so that no candidate always follows the same one.
                const std::size_t i = among[round % 2 == 0 ? j : among.size() - 1 - j];
                best[i] = std::min(best[i], time_one(i));
            }
        }
    };
    std::vector<std::size_t> all(count);
    for (std::size_t i = 0; i < count; ++i) all[i] = i;
    run_rounds(all, rounds, false);
    if (close_rounds > 0) {
        const double lead = *std::min_element(best.begin(), best.end());
        std::vector<std::size_t> near;
        for (std::size_t i = 0; i < count; ++i)
            if (best[i] <= lead * close) near.push_back(i);
        if (near.size() > 1) run_rounds(near, close_rounds, true);
    }
    return static_cast<std::size_t>(std::min_element(best.begin(), best.end()) - best.begin());
}

suffix::Kernel measure_sort(const std::uint8_t (*in)[32]) {
    const auto all = candidates<suffix::Kernel>(suffix::kernels(), suffix::self_test);
    if (all.size() == 1) return all[0];
    std::vector<std::unique_ptr<History>> histories;
    AstroContext context;
    for (std::size_t k = 0; k < kHistories; ++k) {
        histories.push_back(std::make_unique<History>());
        std::memcpy(histories.back().get(), &context.build_history(in[k]), sizeof(History));
    }
    suffix::SuffixSorter sorter(kMaxSortLen);
    std::vector<std::int32_t> sa(kMaxSortLen);
    const std::size_t i = fastest(all.size(), [&](std::size_t c) {
        sorter.use_kernel(all[c]);
        const auto start = Clock::now();
        for (const auto& h : histories) sorter.sort_padded(h->bytes, h->sort_len, sa.data());
        return seconds_since(start);
    });
    return all[i];
}

// The choice that hashes `hashes` inputs fastest, in whole batches. Each timed run follows an
// untimed batch of the same choice: timed straight after the other candidates, whose runs push
// its buffers out of the caches, the 32-lane SHA-256 kernel paid some 3 % for its packed arrays
// that it does not pay in mining, where one hasher runs batch after batch, and on Zen 5 the
// 16-lane one was chosen every time although the 32-lane one mined 1 to 2 % faster.
KernelChoice fastest_batches(const std::vector<KernelChoice>& choices, const std::uint8_t (*in)[32],
                             std::size_t hashes, int close_rounds, Clock::time_point until) {
    if (choices.size() == 1) return choices[0];
    std::vector<std::unique_ptr<AstroBatchHasher>> hashers;
    for (const KernelChoice& c : choices) hashers.push_back(std::make_unique<AstroBatchHasher>(c));
    std::uint8_t out[kDigestHashes][32];
    auto run = [&](std::size_t c, std::size_t count) {
        AstroBatchHasher& h = *hashers[c];
        for (std::size_t k = 0; k < count; k += h.lanes())
            h.hash(in + k, out + k, std::min(h.lanes(), count - k));
    };
    const std::size_t i = fastest(
        choices.size(),
        [&](std::size_t c) {
            run(c, kHashes);
            const auto start = Clock::now();
            run(c, hashes);
            return seconds_since(start);
        },
        kFirstRounds, kClose, close_rounds, until);
    return choices[i];
}

KernelChoice measure_digest(const KernelRequest& request, ops::Kernel branch, suffix::Kernel sort,
                            const std::uint8_t (*in)[32], Clock::time_point until) {
    std::vector<sha256::Kernel> all;
    if (request.digest_set) {
        all.push_back(request.digest);
    } else {
        all = candidates<sha256::Kernel>(sha256::kernels(), sha256::self_test);
    }
    auto lanes_of = [&](sha256::Kernel k) {
        return request.lanes != 0 ? request.lanes : sha256::lanes(k);
    };
    if (all.size() == 1) return {branch, all[0], sort, lanes_of(all[0])};

    // The portable kernel is there for CPUs without any other, and one message on the SHA
    // instructions for CPUs without the interleaved kernels: neither can beat those.
    auto drop = [&](sha256::Kernel k, sha256::Kernel unless_without) {
        if (std::find(all.begin(), all.end(), unless_without) != all.end())
            all.erase(std::remove(all.begin(), all.end(), k), all.end());
    };
    if (all.size() > 1) drop(sha256::Kernel::portable, all.back());
    drop(sha256::Kernel::shani, sha256::Kernel::shani_x2);
    if (all.size() == 1) return {branch, all[0], sort, lanes_of(all[0])};

    std::vector<KernelChoice> choices;
    for (sha256::Kernel k : all) choices.push_back({branch, k, sort, lanes_of(k)});
    return fastest_batches(choices, in, kDigestHashes, kDigestCloseRounds, until);
}

KernelChoice measure_branch(const KernelChoice& with, const std::uint8_t (*in)[32],
                            Clock::time_point until) {
    std::vector<KernelChoice> choices;
    for (ops::Kernel k : candidates<ops::Kernel>(ops::kernels(), ops::self_test)) {
        choices.push_back(with);
        choices.back().branch = k;
    }
    return fastest_batches(choices, in, kBranchHashes, kBranchCloseRounds, until);
}

}  // namespace

KernelChoice selected_kernels() {
    const sha256::Kernel digest = sha256::selected();
    const int lanes = chosen_lanes.load(std::memory_order_relaxed);
    return {ops::selected(), digest, suffix::selected(),
            lanes > 0 ? static_cast<std::size_t>(lanes) : sha256::lanes(digest)};
}

void select_kernels(const KernelChoice& choice) {
    CORVANEX_CHECK(choice.lanes >= 1 && choice.lanes <= AstroBatchHasher::kMaxLanes);
    ops::select(choice.branch);
    sha256::select(choice.digest);
    suffix::select(choice.sort);
    chosen_lanes.store(static_cast<int>(choice.lanes), std::memory_order_relaxed);
}

KernelChoice complete(const KernelRequest& request) {
    KernelChoice c = selected_kernels();
    if (request.branch_set) c.branch = request.branch;
    if (request.sort_set) c.sort = request.sort;
    if (request.digest_set) c.digest = request.digest;
    c.lanes = request.lanes != 0 ? request.lanes : sha256::lanes(c.digest);
    return c;
}

KernelChoice measure_kernels(const KernelRequest& request) {
    const auto start = Clock::now();
    std::uint8_t in[kDigestHashes][32];
    make_inputs(in, kDigestHashes);
    const suffix::Kernel sort = request.sort_set ? request.sort : measure_sort(in);
    const ops::Kernel branch = request.branch_set ? request.branch : ops::selected();
    const KernelChoice with_digest =
        measure_digest(request, branch, sort, in, start + kDigestBudget);
    return request.branch_set ? with_digest
                              : measure_branch(with_digest, in, start + kBranchBudget);
}

}  // namespace corvanex
