// corvane-bench: the proof-of-work benchmark that speed is judged by.
//
//   corvane-bench [--threads N] [--seconds S]     hash rate of the fast path on N threads
//   corvane-bench --reference                     the same for the reference path
//   corvane-bench --compare [--rounds R]          both paths, alternating, and their ratio
//   corvane-bench --scaling [--threads N]         the fast path on 1 and N threads, alternating,
//                                                 and how close N come to N times one
//   corvane-bench --stages [--threads N]          mean time of each stage of both paths, with
//                                                 N - 1 threads mining meanwhile
//   corvane-bench --kernel-table                  one thread's rate with every combination of
//                                                 kernels, alternating, the automatic choice marked
//
// The fast path runs the kernels that the miner would choose at start-up, by the same short
// measurement; --kernels fixes some or all of them. --diagnose adds the probes of a noisy host.

#include <CLI/CLI.hpp>
#include <chrono>
#include <corvanex/kernels.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "bench_job.hpp"
#include "compare.hpp"
#include "evaluator.hpp"
#include "kernel_table.hpp"
#include "miner/thread_count.hpp"
#include "paired_rounds.hpp"
#include "rate.hpp"
#include "scaling.hpp"
#include "stages.hpp"

int main(int argc, char** argv) {
    using namespace corvane::bench;

    CLI::App app{"Proof-of-work benchmark: hash rate of one fixed job, or the time of each stage"};
    RateOptions rate;
    rate.threads = corvane::miner::worker_thread_count(std::nullopt);
    bool stages = false;
    bool compare = false;
    bool scaling = false;
    bool reference = false;
    bool no_pin = false;
    unsigned rounds = 3;
    bool kernel_table = false;
    std::string kernels;
    app.add_option("-t,--threads", rate.threads, "Worker threads (default: the physical cores)")
        ->check(CLI::Range(1u, 65535u))
        ->capture_default_str();
    app.add_option("-s,--seconds", rate.seconds,
                   "How long to mine (per measurement of a round with --compare, --scaling or "
                   "--kernel-table)")
        ->check(CLI::Range(0.1, 86400.0))
        ->capture_default_str();
    CLI::Option* const reference_flag = app.add_flag(
        "--reference", reference, "Measure the reference path instead of the fast one");
    CLI::Option* const compare_flag =
        app.add_flag("--compare", compare,
                     "Measure the reference and the fast path in alternating rounds and print "
                     "their ratio");
    app.add_flag("--scaling", scaling,
                 "Measure the fast path on one thread and on --threads threads in alternating "
                 "rounds and print how close the rate per thread stays to one thread's")
        ->excludes(reference_flag)
        ->excludes(compare_flag);
    app.add_flag("--kernel-table", kernel_table,
                 "Measure one thread's rate with every combination of kernels that pass their "
                 "self-test, in alternating rounds, and mark the automatic choice")
        ->excludes(reference_flag)
        ->excludes(compare_flag);
    app.add_option("--rounds", rounds, "Rounds of --compare, --scaling or --kernel-table")
        ->check(CLI::Range(1u, 1000u))
        ->capture_default_str();
    app.add_flag("--stages", stages,
                 "Print the mean time per call of each stage of both paths over 200 inputs");
    app.add_flag("--no-pin", no_pin, "Leave the threads unbound instead of one per physical core");
    app.add_option("--kernels", kernels,
                   "Fast path: fix kernels instead of measuring, e.g. \"branch=avx512 "
                   "sha256=shani-x2 sort=avx512 lanes=4\" (any of them)");
    app.add_flag("--diagnose", rate.diagnose,
                 "Also probe the cores before and after every measurement and run the addition "
                 "stream on its threads: diagnostics of a noisy host");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    corvanex::KernelRequest request;
    if (const std::string problem = corvanex::parse_kernel_request(kernels, request);
        !problem.empty()) {
        std::cerr << "corvane-bench: --kernels: " << problem << "\n";
        return 2;
    }
    rate.pin = !no_pin;

    const auto job = make_bench_job();
    if (kernel_table) return run_kernel_table(*job, request, rate, rounds, stdout);
    // As the miner does at start-up, on the main thread.
    const auto t0 = std::chrono::steady_clock::now();
    const FastPathOptions fast = corvanex::measure_kernels(request);
    const double chose_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("corvane-bench: kernels: %s (chosen in %.0f ms)\n",
                corvanex::describe(fast).c_str(), chose_ms);
    if (stages) {
        StageOptions so;
        so.fast = fast;
        so.pin = rate.pin;
        so.load_threads = app.count("--threads") > 0 ? rate.threads - 1 : 0;
        return run_stages(*job, so, std::cout);
    }
    if (compare) return run_compare(*job, fast, rate, rounds, stdout);
    if (scaling) return run_scaling(*job, fast, rate, rounds, stdout);

    const Path path = reference ? Path::reference : Path::fast;
    const auto probe = make_evaluator(path, fast);
    std::printf("corvane-bench: %s path (%s), %u threads, %.2f seconds\n", path_name(path),
                probe->describe().c_str(), rate.threads, rate.seconds);
    if (path == Path::fast) {
        std::printf("corvane-bench: batch=%zu memory_per_thread=%zu bytes (%.2f MB)\n",
                    probe->batch_size(), probe->memory_bytes(),
                    static_cast<double>(probe->memory_bytes()) / (1024.0 * 1024.0));
    }
    std::fflush(stdout);
    const RateResult r = measure_rate(path, fast, *job, rate);
    std::printf("corvane-bench: slowest call %.3f ms (batch from nonce %llu)\n",
                r.slowest_batch_s * 1e3, static_cast<unsigned long long>(r.slowest_first));
    std::printf(
        "corvane-bench: threads=%u hashes=%llu seconds=%.2f rate=%.2f H/s "
        "per_thread=%.2f H/s",
        r.threads, static_cast<unsigned long long>(r.hashes), r.seconds, r.rate(), r.per_thread());
    print_check_and_probes(stdout, r, rate.diagnose);
    std::printf("\n");
    return 0;
}
