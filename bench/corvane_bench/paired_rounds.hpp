#pragma once
// Rounds of two measurements, a first and a second, and the ratio of their rates per thread:
// over all rounds, and over the rounds in which every thread had its core to itself.
// --compare and --scaling are such rounds.

#include <cstdio>
#include <functional>

#include "rate.hpp"

namespace corvane::bench {

// " check=XXXXXXXX" (or "check=n/a") and, with diagnostics, " core=X.XX adds=Y.YY vec=Z.Z" for
// a measurement's lowest issue-rate probe and its threads' mean addition and vector rates.
void print_check_and_probes(std::FILE* out, const RateResult& r, bool diagnose);

// What run_rounds measures and how it names it.
struct RoundsPlan {
    const char* summary;    // the last line starts "corvane-bench: <summary> threads=N"
    unsigned threads;       // for that line
    const char* labels[2];  // of the two measurements in their lines
    const char* names[2];   // of their rates per thread in the summaries
    int digits;             // decimals of the ratios
    // Also print the ratio against those of the addition and the vector stream on the same
    // threads (a line each before the free-core one), with diagnostics.
    bool against_additions;
    // Run and print the diagnostics: the probes on every line, the free-core summary.
    bool diagnose;
};

// `rounds` rounds of measure(0) and then measure(1): prints every measurement, each round's
// ratio and, as the last line, the ratio over all rounds (after, with diagnostics, the ratio over
// the rounds with free cores).
void run_rounds(std::FILE* out, unsigned rounds, const RoundsPlan& plan,
                const std::function<RateResult(int)>& measure);

}  // namespace corvane::bench
