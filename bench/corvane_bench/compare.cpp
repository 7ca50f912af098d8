#include "compare.hpp"

#include "core_probe.hpp"
#include "paired_rounds.hpp"

namespace corvane::bench {

int run_compare(const pow::MiningJob& job, const FastPathOptions& fast, const RateOptions& options,
                unsigned rounds, std::FILE* out) {
    std::fprintf(out, "corvane-bench: compare, %u threads, %u rounds of %.2f seconds per path\n",
                 options.threads, rounds, options.seconds);
    std::fprintf(out, "corvane-bench: fast path: %s\n",
                 make_evaluator(Path::fast, fast)->describe().c_str());
    std::fflush(out);

    PairedRounds paired;
    for (unsigned round = 1; round <= rounds; ++round) {
        RateResult r[2];
        for (const Path path : {Path::reference, Path::fast}) {
            const int i = path == Path::fast;
            r[i] = measure_rate(path, fast, job, options);
            std::fprintf(out,
                         "corvane-bench: round %u %-9s threads=%u hashes=%llu seconds=%.2f "
                         "rate=%.2f H/s per_thread=%.2f H/s pinned=%u ",
                         round, path_name(path), r[i].threads,
                         static_cast<unsigned long long>(r[i].hashes), r[i].seconds, r[i].rate(),
                         r[i].per_thread(), r[i].pinned);
            print_core(out, r[i]);
            std::fprintf(out, "\n");
            std::fflush(out);
        }
        std::fprintf(out, "corvane-bench: round %u ratio=%.2f\n", round, paired.add(r[0], r[1]));
    }
    std::fprintf(out, "corvane-bench: rounds in which every core was free (core >= %.1f): ",
                 kFreeCoreIssueRate);
    paired.print_free(out, "reference_per_thread", "fast_per_thread", 2);
    std::fprintf(out, "corvane-bench: compare threads=%u ", options.threads);
    paired.print_all(out, "reference_per_thread", "fast_per_thread", 2);
    return 0;
}

}  // namespace corvane::bench
