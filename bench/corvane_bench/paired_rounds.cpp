/*
 * Alternates two measurements for a number of rounds and condenses them into ratios of the second
 * to the first. run_rounds obtains each pair from a callback, prints it and gives it to
 * PairedRounds, which keeps one tally of all rounds and one of those with free cores. The
 * summaries are printed from these tallies after the last round. Each gives a ratio of pooled
 * rates and a median of the rounds' ratios, which a single disturbed round moves far less.
 */
#include "paired_rounds.hpp"

#include <vector>

#include "core_probe.hpp"

namespace corvane::bench {

namespace {

// The rounds' measurements, tallied over all rounds and over those with free cores.
class PairedRounds {
  public:
    // One round: the ratio is second.per_thread() / first.per_thread().
    double add(const RateResult& first, const RateResult& second);

    // "first_name=... H/s second_name=... H/s ratio=... median_round_ratio=..." over all rounds,
    // with `digits` decimals for the ratios.
    void print_all(std::FILE* out, const char* first_name, const char* second_name,
                   int digits) const;
    // The same over the rounds whose measurements all saw free cores, after how many those were.
    void print_free(std::FILE* out, const char* first_name, const char* second_name,
                    int digits) const;
    // "NAME_ratio=... relative=... median_round_relative=...": the ratio of the two
    // measurements' rates of the addition stream (or of the vector stream) over all rounds, and
    // the hash rates' ratio over that (per round for the median).
    void print_against_additions(std::FILE* out, int digits) const;
    void print_against_vectors(std::FILE* out, int digits) const;

  private:
    // A yardstick's rates in the two measurements.
    struct Stream {
        double sum[2] = {0, 0};        // summed over the rounds
        std::vector<double> relative;  // each round's ratio over its yardstick rates' ratio
        void add(double first, double second, double ratio);
    };
    // Hashes and seconds are summed in two RateResults, so that per_thread() on the sums gives the
    // rate over the rounds; the other fields are not maintained, apart from `threads`.
    struct Tally {
        RateResult first, second;
        std::vector<double> ratios;
        Stream additions, vectors;
    };
    void print_against(std::FILE* out, const Stream& s, const char* name, int digits) const;
    static void add_to(Tally& t, const RateResult& first, const RateResult& second, double ratio);
    static void print(std::FILE* out, const Tally& t, const char* first_name,
                      const char* second_name, int digits);

    Tally all_, free_;
};

void PairedRounds::add_to(Tally& t, const RateResult& first, const RateResult& second,
                          double ratio) {
    // The thread count is assigned, not summed: a side uses the same count in each round, and
    // adding it up would shrink the rate per thread.
    t.first.threads = first.threads;
    t.first.hashes += first.hashes;
    t.first.seconds += first.seconds;
    t.second.threads = second.threads;
    t.second.hashes += second.hashes;
    t.second.seconds += second.seconds;
    t.ratios.push_back(ratio);
    t.additions.add(first.additions, second.additions, ratio);
    t.vectors.add(first.vectors, second.vectors, ratio);
}

void PairedRounds::Stream::add(double first, double second, double ratio) {
    sum[0] += first;
    sum[1] += second;
    // Divides the hash ratio by the yardstick's own ratio. With a hash ratio of 0.9 and yardstick
    // rates of 3.0 and 2.7 the result is 0.9 * 3.0 / 2.7 = 1.0: the hashing lost just what the
    // machine took away. A round without both rates adds no entry, so this list can be shorter
    // than Tally::ratios.
    if (first > 0 && second > 0) relative.push_back(ratio * first / second);
}

double PairedRounds::add(const RateResult& first, const RateResult& second) {
    const double a = first.per_thread();
    const double ratio = a > 0 ? second.per_thread() / a : 0.0;
    add_to(all_, first, second, ratio);
    // Both measurements must reach the limit of 3.5: a round with 3.9 and 3.4 counts only in all_.
    // Where the probe reports 0, no round counts as free.
    if (first.core_issue >= kFreeCoreIssueRate && second.core_issue >= kFreeCoreIssueRate)
        add_to(free_, first, second, ratio);
    return ratio;
}

void PairedRounds::print(std::FILE* out, const Tally& t, const char* first_name,
                         const char* second_name, int digits) {
    const double a = t.first.per_thread();
    const double b = t.second.per_thread();
    // The two ratios can differ: for rounds at 1.5, 1.5 and 0.9 the median is 1.5, while the
    // pooled ratio is pulled down by the third. Each `%.*f` takes `digits` as an extra int before
    // its value, so the two must stay paired.
    std::fprintf(out, "%s=%.2f H/s %s=%.2f H/s ratio=%.*f median_round_ratio=%.*f\n", first_name, a,
                 second_name, b, digits, a > 0 ? b / a : 0.0, digits, median_of(t.ratios));
}

void PairedRounds::print_all(std::FILE* out, const char* first_name, const char* second_name,
                             int digits) const {
    print(out, all_, first_name, second_name, digits);
}

void PairedRounds::print_free(std::FILE* out, const char* first_name, const char* second_name,
                              int digits) const {
    // No newline here, since print() finishes the line.
    std::fprintf(out, "rounds=%zu of %zu ", free_.ratios.size(), all_.ratios.size());
    print(out, free_, first_name, second_name, digits);
}

void PairedRounds::print_against(std::FILE* out, const Stream& s, const char* name,
                                 int digits) const {
    // Without a positive sum on both sides there is nothing to divide by, so the fields keep their
    // names but read n/a.
    if (s.sum[0] <= 0 || s.sum[1] <= 0) {
        std::fprintf(out, "%s_ratio=n/a relative=n/a median_round_relative=n/a\n", name);
        return;
    }
    const double stream_ratio = s.sum[1] / s.sum[0];
    // The hash rates come from all_, whichever stream is passed, so `s` has to be one of all_'s
    // streams; one from free_ would be set against the wrong rounds.
    const double a = all_.first.per_thread();
    const double ratio = a > 0 ? all_.second.per_thread() / a : 0.0;
    std::fprintf(out, "%s_ratio=%.*f relative=%.*f median_round_relative=%.*f\n", name, digits,
                 stream_ratio, digits, ratio / stream_ratio, digits, median_of(s.relative));
}

void PairedRounds::print_against_additions(std::FILE* out, int digits) const {
    print_against(out, all_.additions, "adds", digits);
}

void PairedRounds::print_against_vectors(std::FILE* out, int digits) const {
    print_against(out, all_.vectors, "vector", digits);
}

}  // namespace

void print_check_and_probes(std::FILE* out, const RateResult& r, bool diagnose) {
    // A check of 0 is ambiguous. It is printed as a value once at least kCheckNonces hashes were
    // done, and as n/a when the run was too short for that.
    if (r.check != 0 || r.hashes >= kCheckNonces) {
        std::fprintf(out, " check=%08x", r.check);
    } else {
        std::fprintf(out, " check=n/a");
    }
    if (!diagnose) return;
    // This space separates the first probe; the later ones bring their own. The line is left open
    // for the caller to end.
    std::fprintf(out, " ");
    if (r.core_issue > 0) {
        std::fprintf(out, "core=%.2f", r.core_issue);
    } else {
        std::fprintf(out, "core=n/a");
    }
    if (r.additions > 0) {
        std::fprintf(out, " adds=%.2f", r.additions);
    } else {
        std::fprintf(out, " adds=n/a");
    }
    if (r.vectors > 0) {
        std::fprintf(out, " vec=%.1f", r.vectors);
    } else {
        std::fprintf(out, " vec=n/a");
    }
}

void run_rounds(std::FILE* out, unsigned rounds, const RoundsPlan& plan,
                const std::function<RateResult(int)>& measure) {
    PairedRounds paired;
    for (unsigned round = 1; round <= rounds; ++round) {
        RateResult r[2];
        // Index 0 is measured before index 1 in each round, and the same index selects the label,
        // so the callback must follow the plan's order.
        for (const int i : {0, 1}) {
            r[i] = measure(i);
            std::fprintf(out,
                         "corvane-bench: round %u %-9s threads=%u hashes=%llu seconds=%.2f "
                         "rate=%.2f H/s per_thread=%.2f H/s pinned=%u",
                         round, plan.labels[i], r[i].threads,
                         static_cast<unsigned long long>(r[i].hashes), r[i].seconds, r[i].rate(),
                         r[i].per_thread(), r[i].pinned);
            print_check_and_probes(out, r[i], plan.diagnose);
            std::fprintf(out, "\n");
            std::fflush(out);
        }
        // The call to add() in the argument list also does the tallying, so dropping this print
        // would leave the summaries empty.
        std::fprintf(out, "corvane-bench: round %u ratio=%.*f\n", round, plan.digits,
                     paired.add(r[0], r[1]));
    }
    if (plan.diagnose) {
        if (plan.against_additions) {
            std::fprintf(out, "corvane-bench: against the addition stream on the same threads: ");
            paired.print_against_additions(out, plan.digits);
            std::fprintf(out, "corvane-bench: against the vector stream on the same threads: ");
            paired.print_against_vectors(out, plan.digits);
        }
        std::fprintf(out, "corvane-bench: rounds in which every core was free (core >= %.1f): ",
                     kFreeCoreIssueRate);
        paired.print_free(out, plan.names[0], plan.names[1], plan.digits);
    }
    // The summary over all rounds comes last, after any diagnostics, so it can be read off as the
    // final line.
    std::fprintf(out, "corvane-bench: %s threads=%u ", plan.summary, plan.threads);
    paired.print_all(out, plan.names[0], plan.names[1], plan.digits);
}

}  // namespace corvane::bench
