// corvane-bench: the proof-of-work benchmark that speed is judged by.
//
//   corvane-bench [--threads N] [--seconds S]   hash rate of one fixed job on N threads
//   corvane-bench --stages                      mean time of each stage over 200 inputs

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "bench_job.hpp"
#include "cpu_cores.hpp"
#include "evaluator.hpp"
#include "rate.hpp"
#include "stages.hpp"

int main(int argc, char** argv) {
    using namespace corvane::bench;

    CLI::App app{"Proof-of-work benchmark: hash rate of one fixed job, or the time of each stage"};
    unsigned threads = physical_cores();
    double seconds = 10;
    bool stages = false;
    std::string evaluator = "reference";
    app.add_option("-t,--threads", threads, "Worker threads (default: the physical cores)")
        ->check(CLI::Range(1u, 65535u))
        ->capture_default_str();
    app.add_option("-s,--seconds", seconds, "How long to mine")
        ->check(CLI::Range(0.1, 86400.0))
        ->capture_default_str();
    app.add_flag("--stages", stages, "Print the mean time per call of each stage over 200 inputs");
    app.add_option("--evaluator", evaluator, "Which evaluation path to measure")
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }

    const auto job = make_bench_job();
    if (stages) return run_stages(*job, 200, std::cout);

    const EvaluatorKind* kind = find_evaluator(evaluator);
    if (kind == nullptr) {
        std::cerr << "corvane-bench: unknown evaluator " << evaluator << "\n";
        return 2;
    }

    std::printf("corvane-bench: %s evaluator, %u threads, %.2f seconds\n",
                std::string(kind->name).c_str(), threads, seconds);
    std::fflush(stdout);
    const RateResult r = measure_rate(*kind, *job, threads, seconds);
    std::printf(
        "corvane-bench: threads=%u hashes=%llu seconds=%.2f rate=%.2f H/s "
        "per_thread=%.2f H/s\n",
        r.threads, static_cast<unsigned long long>(r.hashes), r.seconds, r.rate(),
        r.rate() / r.threads);
    return 0;
}
