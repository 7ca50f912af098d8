/*
 * Prints a heading with the kernels in use, then hands run_rounds a callback that measures the
 * fast path on one thread or on all of them.
 */
#include "scaling.hpp"

#include "paired_rounds.hpp"

namespace corvane::bench {

int run_scaling(const pow::MiningJob& job, const FastPathOptions& fast, const RateOptions& options,
                unsigned rounds, std::FILE* out) {
    std::fprintf(out, "corvane-bench: scaling, 1 and %u threads, %u rounds of %.2f seconds each\n",
                 options.threads, rounds, options.seconds);
    std::fprintf(out, "corvane-bench: fast path: %s\n",
                 make_evaluator(Path::fast, fast)->describe().c_str());
    std::fflush(out);
    const RoundsPlan plan{
        "scaling", options.threads, {"single", "all"}, {"one_thread", "per_thread"}, 3,
        true,      options.diagnose};
    run_rounds(out, rounds, plan, [&](int i) {
        RateOptions o = options;
        // Only the thread count differs between the two measurements, so that their rates per
        // thread can be compared.
        if (i == 0) o.threads = 1;
        return measure_rate(Path::fast, fast, job, o);
    });
    return 0;
}

}  // namespace corvane::bench
