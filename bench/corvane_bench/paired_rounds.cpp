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
    // "adds_ratio=... relative=... median_round_relative=...": the ratio of the two
    // measurements' addition rates over all rounds, and the rates' ratio over that (per round
    // for the median).
    void print_against_additions(std::FILE* out, int digits) const;

  private:
    struct Tally {
        RateResult first, second;
        std::vector<double> ratios;
        double additions[2] = {0, 0};  // summed over the rounds
        std::vector<double> relative;  // each round's ratio over its addition rates' ratio
    };
    static void add_to(Tally& t, const RateResult& first, const RateResult& second, double ratio);
    static void print(std::FILE* out, const Tally& t, const char* first_name,
                      const char* second_name, int digits);

    Tally all_, free_;
};

void PairedRounds::add_to(Tally& t, const RateResult& first, const RateResult& second,
                          double ratio) {
    t.first.threads = first.threads;
    t.first.hashes += first.hashes;
    t.first.seconds += first.seconds;
    t.second.threads = second.threads;
    t.second.hashes += second.hashes;
    t.second.seconds += second.seconds;
    t.ratios.push_back(ratio);
    t.additions[0] += first.additions;
    t.additions[1] += second.additions;
    if (first.additions > 0 && second.additions > 0)
        t.relative.push_back(ratio * first.additions / second.additions);
}

double PairedRounds::add(const RateResult& first, const RateResult& second) {
    const double a = first.per_thread();
    const double ratio = a > 0 ? second.per_thread() / a : 0.0;
    add_to(all_, first, second, ratio);
    if (first.core_issue >= kFreeCoreIssueRate && second.core_issue >= kFreeCoreIssueRate)
        add_to(free_, first, second, ratio);
    return ratio;
}

void PairedRounds::print(std::FILE* out, const Tally& t, const char* first_name,
                         const char* second_name, int digits) {
    const double a = t.first.per_thread();
    const double b = t.second.per_thread();
    std::fprintf(out, "%s=%.2f H/s %s=%.2f H/s ratio=%.*f median_round_ratio=%.*f\n", first_name, a,
                 second_name, b, digits, a > 0 ? b / a : 0.0, digits, median_of(t.ratios));
}

void PairedRounds::print_all(std::FILE* out, const char* first_name, const char* second_name,
                             int digits) const {
    print(out, all_, first_name, second_name, digits);
}

void PairedRounds::print_free(std::FILE* out, const char* first_name, const char* second_name,
                              int digits) const {
    std::fprintf(out, "rounds=%zu of %zu ", free_.ratios.size(), all_.ratios.size());
    print(out, free_, first_name, second_name, digits);
}

void PairedRounds::print_against_additions(std::FILE* out, int digits) const {
    if (all_.additions[0] <= 0 || all_.additions[1] <= 0) {
        std::fprintf(out, "adds_ratio=n/a relative=n/a median_round_relative=n/a\n");
        return;
    }
    const double adds_ratio = all_.additions[1] / all_.additions[0];
    const double a = all_.first.per_thread();
    const double ratio = a > 0 ? all_.second.per_thread() / a : 0.0;
    std::fprintf(out, "adds_ratio=%.*f relative=%.*f median_round_relative=%.*f\n", digits,
                 adds_ratio, digits, ratio / adds_ratio, digits, median_of(all_.relative));
}

}  // namespace

void print_check_and_probes(std::FILE* out, const RateResult& r, bool diagnose) {
    if (r.check != 0 || r.hashes >= kCheckNonces) {
        std::fprintf(out, " check=%08x", r.check);
    } else {
        std::fprintf(out, " check=n/a");
    }
    if (!diagnose) return;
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
}

void run_rounds(std::FILE* out, unsigned rounds, const RoundsPlan& plan,
                const std::function<RateResult(int)>& measure) {
    PairedRounds paired;
    for (unsigned round = 1; round <= rounds; ++round) {
        RateResult r[2];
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
        std::fprintf(out, "corvane-bench: round %u ratio=%.*f\n", round, plan.digits,
                     paired.add(r[0], r[1]));
    }
    if (plan.diagnose) {
        if (plan.against_additions) {
            std::fprintf(out, "corvane-bench: against the addition stream on the same threads: ");
            paired.print_against_additions(out, plan.digits);
        }
        std::fprintf(out, "corvane-bench: rounds in which every core was free (core >= %.1f): ",
                     kFreeCoreIssueRate);
        paired.print_free(out, plan.names[0], plan.names[1], plan.digits);
    }
    std::fprintf(out, "corvane-bench: %s threads=%u ", plan.summary, plan.threads);
    paired.print_all(out, plan.names[0], plan.names[1], plan.digits);
}

}  // namespace corvane::bench
