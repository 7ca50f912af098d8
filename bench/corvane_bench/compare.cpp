#include "compare.hpp"

namespace corvane::bench {

int run_compare(const pow::MiningJob& job, const FastPathOptions& fast, const RateOptions& options,
                unsigned rounds, std::FILE* out) {
    std::fprintf(out, "corvane-bench: compare, %u threads, %u rounds of %.2f seconds per path\n",
                 options.threads, rounds, options.seconds);
    std::fprintf(out, "corvane-bench: fast path: %s\n",
                 make_evaluator(Path::fast, fast)->describe().c_str());
    std::fflush(out);

    RateResult total[2];
    for (unsigned round = 1; round <= rounds; ++round) {
        double per_thread[2] = {};
        for (const Path path : {Path::reference, Path::fast}) {
            const RateResult r = measure_rate(path, fast, job, options);
            const int i = path == Path::fast;
            per_thread[i] = r.per_thread();
            total[i].threads = r.threads;
            total[i].hashes += r.hashes;
            total[i].seconds += r.seconds;
            std::fprintf(out,
                         "corvane-bench: round %u %-9s threads=%u hashes=%llu seconds=%.2f "
                         "rate=%.2f H/s per_thread=%.2f H/s pinned=%u\n",
                         round, path_name(path), r.threads,
                         static_cast<unsigned long long>(r.hashes), r.seconds, r.rate(),
                         r.per_thread(), r.pinned);
            std::fflush(out);
        }
        std::fprintf(out, "corvane-bench: round %u ratio=%.2f\n", round,
                     per_thread[0] > 0 ? per_thread[1] / per_thread[0] : 0.0);
    }

    const double ref = total[0].per_thread();
    const double fst = total[1].per_thread();
    std::fprintf(out,
                 "corvane-bench: compare threads=%u reference_per_thread=%.2f H/s "
                 "fast_per_thread=%.2f H/s ratio=%.2f\n",
                 options.threads, ref, fst, ref > 0 ? fst / ref : 0.0);
    return 0;
}

}  // namespace corvane::bench
