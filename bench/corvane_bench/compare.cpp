/*
 * Runs the reference and the fast path in turn on one job and reports how much faster the second
 * is. run_compare only sets up the labels and a callback; run_rounds calls it, tallies and prints.
 */
#include "compare.hpp"

#include "paired_rounds.hpp"

namespace corvane::bench {

int run_compare(const pow::MiningJob& job, const FastPathOptions& fast, const RateOptions& options,
                unsigned rounds, std::FILE* out) {
    std::fprintf(out, "corvane-bench: compare, %u threads, %u rounds of %.2f seconds per path\n",
                 options.threads, rounds, options.seconds);
    std::fprintf(out, "corvane-bench: fast path: %s\n",
                 make_evaluator(Path::fast, fast)->describe().c_str());
    std::fflush(out);
    const RoundsPlan plan{"compare",
                          options.threads,
                          {path_name(Path::reference), path_name(Path::fast)},
                          {"reference_per_thread", "fast_per_thread"},
                          2,
                          false,
                          options.diagnose};
    // Index 0 must stay the reference path, matching the order of the plan's labels and names: the
    // ratio is measurement 1 over measurement 0.
    run_rounds(out, rounds, plan, [&](int i) {
        return measure_rate(i == 0 ? Path::reference : Path::fast, fast, job, options);
    });
    return 0;
}

}  // namespace corvane::bench
