/*
 * Ranks kernel combinations by one thread's hash rate and shows where the automatic choice lands
 * among them. The choice is made first, then the list of combinations is built, each is measured
 * once per round, and the medians are sorted and printed. The vectors of rates, checks and medians
 * all share the index of `combos`, so that list must not change once measuring has begun.
 */
#include "kernel_table.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ops/dispatch.hpp"
#include "sha256/sha256.hpp"
#include "suffix/column_sort.hpp"

namespace corvane::bench {
namespace {

namespace cx = corvanex;

// Keeps the kernels that pass their self-test, in the order given. With `fixed` set at most
// `wanted` remains, and the result is empty if that one fails its test.
template <class K>
std::vector<K> passing(std::span<const K> all, bool (*self_test)(K), bool fixed, K wanted) {
    std::vector<K> out;
    for (K k : all)
        if (self_test(k) && (!fixed || k == wanted)) out.push_back(k);
    return out;
}

}  // namespace

int run_kernel_table(const pow::MiningJob& job, const cx::KernelRequest& request,
                     const RateOptions& options, unsigned rounds, std::FILE* out) {
    const auto t0 = std::chrono::steady_clock::now();
    const cx::KernelChoice automatic = cx::measure_kernels(request);
    const double chose_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

    std::vector<cx::KernelChoice> combos;
    // The lists multiply: 2 branch, 3 sort and 2 digest kernels give 12 combinations. One empty
    // list leaves none at all.
    for (auto b : passing<cx::ops::Kernel>(cx::ops::kernels(), cx::ops::self_test,
                                           request.branch_set, request.branch))
        for (auto s : passing<cx::suffix::Kernel>(cx::suffix::kernels(), cx::suffix::self_test,
                                                  request.sort_set, request.sort))
            for (auto d : passing<cx::sha256::Kernel>(cx::sha256::kernels(), cx::sha256::self_test,
                                                      request.digest_set, request.digest))
                combos.push_back(
                    {b, d, s, request.lanes != 0 ? request.lanes : cx::sha256::lanes(d)});
    // The automatic choice can be missing, for instance when its lane count differs from its
    // digest kernel's own. Adding it keeps the list from being empty, which max_element below
    // needs, and lets the last lookup succeed.
    if (std::find(combos.begin(), combos.end(), automatic) == combos.end())
        combos.push_back(automatic);

    std::fprintf(out,
                 "corvane-bench: kernel table, 1 thread, %zu combinations, %u rounds of %.2f "
                 "seconds each\n",
                 combos.size(), rounds, options.seconds);
    std::fprintf(out, "corvane-bench: automatic choice: %s (chosen in %.0f ms)\n",
                 cx::describe(automatic).c_str(), chose_ms);
    std::fflush(out);

    RateOptions one = options;
    one.threads = 1;
    std::vector<std::vector<double>> rates(combos.size());
    std::vector<std::uint32_t> checks(combos.size());
    for (unsigned round = 0; round < rounds; ++round) {
        for (std::size_t j = 0; j < combos.size(); ++j) {
            // Odd rounds run backwards: with 5 combinations, round 0 goes 0 to 4 and round 1 goes
            // 4 to 0. A machine that steadily slows down then does not always penalise the same
            // end of the list.
            const std::size_t i = round % 2 == 0 ? j : combos.size() - 1 - j;
            const RateResult r = measure_rate(Path::fast, combos[i], job, one);
            rates[i].push_back(r.per_thread());
            // A zero does not overwrite a check from an earlier round; otherwise the latest
            // round's value stands.
            if (r.check != 0) checks[i] = r.check;
        }
        std::fprintf(out, "corvane-bench: round %u of %u done\n", round + 1, rounds);
        std::fflush(out);
    }

    std::vector<double> medians(combos.size());
    for (std::size_t i = 0; i < combos.size(); ++i) medians[i] = median_of(rates[i]);
    const double best = *std::max_element(medians.begin(), medians.end());
    std::vector<std::size_t> order(combos.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Only indices are sorted, so combos, medians and checks still line up.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return medians[a] > medians[b]; });
    for (std::size_t i : order) {
        std::fprintf(out, "corvane-bench: %c %-52s median=%8.2f H/s of_best=%.3f check=%08x\n",
                     combos[i] == automatic ? '*' : ' ', cx::describe(combos[i]).c_str(),
                     medians[i], best > 0 ? medians[i] / best : 0.0, checks[i]);
    }
    const auto at = std::find(combos.begin(), combos.end(), automatic) - combos.begin();
    std::fprintf(out, "corvane-bench: automatic choice at %.3f of the best combination\n",
                 best > 0 ? medians[static_cast<std::size_t>(at)] / best : 0.0);
    return 0;
}

}  // namespace corvane::bench
