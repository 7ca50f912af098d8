#include "compare.hpp"

#include <algorithm>
#include <vector>

namespace corvane::bench {

int run_compare(const pow::MiningJob& job, const FastPathOptions& fast, const RateOptions& options,
                unsigned rounds, std::FILE* out) {
    std::fprintf(out, "corvane-bench: compare, %u threads, %u rounds of %.2f seconds per path\n",
                 options.threads, rounds, options.seconds);
    std::fprintf(out, "corvane-bench: fast path: %s\n",
                 make_evaluator(Path::fast, fast)->describe().c_str());
    std::fflush(out);

    RateResult total[2];
    std::vector<double> ratios;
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
        const double ratio = per_thread[0] > 0 ? per_thread[1] / per_thread[0] : 0.0;
        ratios.push_back(ratio);
        std::fprintf(out, "corvane-bench: round %u ratio=%.2f\n", round, ratio);
    }
    // On a machine whose speed changes from minute to minute, the two paths of one round see
    // more nearly the same machine than rounds apart, so the median of the rounds' ratios moves
    // less than the ratio of the totals.
    std::sort(ratios.begin(), ratios.end());
    const std::size_t mid = ratios.size() / 2;
    const double median =
        ratios.size() % 2 == 1 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;

    const double ref = total[0].per_thread();
    const double fst = total[1].per_thread();
    std::fprintf(out,
                 "corvane-bench: compare threads=%u reference_per_thread=%.2f H/s "
                 "fast_per_thread=%.2f H/s ratio=%.2f median_round_ratio=%.2f\n",
                 options.threads, ref, fst, ref > 0 ? fst / ref : 0.0, median);
    return 0;
}

}  // namespace corvane::bench
