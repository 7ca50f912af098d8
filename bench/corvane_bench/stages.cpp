#include "stages.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench_job.hpp"
#include "history.hpp"
#include "pipeline.hpp"
#include "pow/evaluate.hpp"

namespace corvane::bench {
namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ns(Clock::time_point since) {
    return std::chrono::duration<double, std::nano>(Clock::now() - since).count();
}

// A stage far shorter than the clock's resolution is timed over whole passes of all inputs,
// repeated until the passes have taken at least this long.
constexpr double kMinBatchNs = 50e6;

template <class Pass>
double mean_ns_per_call(std::size_t calls_per_pass, Pass&& pass) {
    std::size_t passes = 0;
    const auto start = Clock::now();
    double total = 0;
    do {
        pass();
        ++passes;
        total = elapsed_ns(start);
    } while (total < kMinBatchNs);
    return total / static_cast<double>(passes * calls_per_pass);
}

struct StageTime {
    const char* name;
    double ns;
    std::string note;
};

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

int run_stages(const pow::MiningJob& job, unsigned inputs, std::ostream& out) {
    const JobCopy copy(job);
    std::vector<pow::Hash256> seeds(inputs), astro(inputs), mixed(inputs), final_hash(inputs);

    const double keccak1_ns = mean_ns_per_call(inputs, [&] {
        for (unsigned i = 0; i < inputs; ++i) seeds[i] = copy.pow_state.finalize(i);
    });

    // The memory-hard stages run input by input, each stage straight after the previous one,
    // so that each finds the caches as it would in a real hash.
    auto hist = std::make_unique<corvanex::History>();
    const auto sa = std::make_unique<std::int32_t[]>(corvanex::kMaxSortLen);
    double setup_ns = 0, loop_ns = 0, sort_ns = 0, digest_ns = 0;
    double iterations = 0, rc4_passes = 0, sort_len = 0;
    for (unsigned i = 0; i < inputs; ++i) {
        auto t = Clock::now();
        std::memset(hist->bytes, 0, sizeof hist->bytes);
        corvanex::LoopState st;
        corvanex::setup_loop_state(seeds[i].bytes.data(), st);
        setup_ns += elapsed_ns(t);

        t = Clock::now();
        corvanex::run_main_loop(st, *hist, corvanex::ReferenceLoopOps{});
        loop_ns += elapsed_ns(t);

        t = Clock::now();
        const int rc = corvanex::divsufsort_sort(hist->bytes, sa.get(),
                                                 static_cast<std::int32_t>(hist->sort_len));
        sort_ns += elapsed_ns(t);
        if (rc != 0) {
            out << "corvane-bench: the suffix sort failed\n";
            return 1;
        }

        t = Clock::now();
        corvanex::sha256_suffix_array(astro[i].bytes.data(), sa.get(), hist->sort_len);
        digest_ns += elapsed_ns(t);

        iterations += hist->iterations;
        sort_len += hist->sort_len;
        for (unsigned k = 0; k < hist->iterations; ++k) rc4_passes += hist->rows[k].rc4_pass();
    }

    const double matrix_ns = mean_ns_per_call(inputs, [&] {
        for (unsigned i = 0; i < inputs; ++i) mixed[i] = pow::apply_matrix(copy.matrix, astro[i]);
    });
    const double keccak2_ns = mean_ns_per_call(inputs, [&] {
        for (unsigned i = 0; i < inputs; ++i) final_hash[i] = pow::hasher::matrix_hash(mixed[i]);
    });

    // The stages measured must be the proof of work that is mined.
    for (unsigned i = 0; i < inputs; ++i) {
        const auto v = pow::evaluate_nonce(copy.pow_state, copy.matrix, copy.target, i);
        if (v.value != pow::U256::from_hash(final_hash[i])) {
            out << "corvane-bench: the staged result of nonce " << i
                << " differs from evaluate_nonce\n";
            return 1;
        }
    }

    const double n = inputs;
    const StageTime stages[] = {
        {"nonce keccak", keccak1_ns, ""},
        {"set-up", setup_ns / n, "SHA-256, Salsa20, RC4, FNV-1a, zeroed history"},
        {"branch loop", loop_ns / n,
         "mean " + fixed(iterations / n, 1) + " iterations, " + fixed(rc4_passes / n, 1) +
             " RC4 passes"},
        {"suffix array", sort_ns / n, "mean " + fixed(sort_len / n, 0) + " bytes"},
        {"final sha-256", digest_ns / n, ""},
        {"matrix step", matrix_ns, ""},
        {"matrix keccak", keccak2_ns, ""},
    };
    double total = 0;
    for (const auto& s : stages) total += s.ns;

    out << "corvane-bench: mean time per call over " << inputs << " inputs, one thread\n";
    char line[256];
    for (const auto& s : stages) {
        std::snprintf(line, sizeof line, "  %-14s %12.3f us %6.2f %%  %s\n", s.name, s.ns / 1e3,
                      100 * s.ns / total, s.note.c_str());
        out << line;
    }
    std::snprintf(line, sizeof line, "  %-14s %12.3f us %6.2f %%  %.1f H/s on one thread\n",
                  "total", total / 1e3, 100.0, 1e9 / total);
    out << line;
    return 0;
}

}  // namespace corvane::bench
