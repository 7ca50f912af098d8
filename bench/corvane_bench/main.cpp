// corvane-bench: the proof-of-work benchmark that speed is judged by.
//
//   corvane-bench [--threads N] [--seconds S]     hash rate of the fast path on N threads
//   corvane-bench --reference                     the same for the reference path
//   corvane-bench --compare [--rounds R]          both paths, alternating, and their ratio
//   corvane-bench --scaling [--threads N]         the fast path on 1 and N threads, alternating,
//                                                 and how close N come to N times one
//   corvane-bench --stages [--threads N]          mean time of each stage of both paths, with
//                                                 N - 1 threads mining meanwhile

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "bench_job.hpp"
#include "compare.hpp"
#include "miner/thread_count.hpp"
#include "evaluator.hpp"
#include "paired_rounds.hpp"
#include "rate.hpp"
#include "scaling.hpp"
#include "stages.hpp"

// Parses and checks the options, builds the one job, then runs a single mode. Stages take
// precedence over compare, compare over scaling, and the plain hash rate is what remains. Unusable
// options end with status 2 before anything is measured.
int main(int argc, char** argv) {
    using namespace corvane::bench;

    CLI::App app{"Proof-of-work benchmark: hash rate of one fixed job, or the time of each stage"};
    RateOptions rate;
    // Set before add_option(), because capture_default_str() copies the current value into the
    // help text.
    rate.threads = corvane::miner::worker_thread_count(std::nullopt);
    bool stages = false;
    bool compare = false;
    bool scaling = false;
    bool reference = false;
    bool no_pin = false;
    unsigned rounds = 3;
    FastPathOptions fast;
    app.add_option("-t,--threads", rate.threads, "Worker threads (default: the physical cores)")
        ->check(CLI::Range(1u, 65535u))
        ->capture_default_str();
    app.add_option("-s,--seconds", rate.seconds,
                   "How long to mine (per measurement of a round with --compare or --scaling)")
        ->check(CLI::Range(0.1, 86400.0))
        ->capture_default_str();
    // The pointer is kept so that --scaling can name this option as one it excludes.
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
    app.add_option("--rounds", rounds, "Rounds of --compare or --scaling")
        ->check(CLI::Range(1u, 1000u))
        ->capture_default_str();
    app.add_flag("--stages", stages,
                 "Print the mean time per call of each stage of both paths over 200 inputs");
    app.add_flag("--no-pin", no_pin, "Leave the threads unbound instead of one per physical core");
    // Leaving the option out keeps lanes at 0, which resolve() replaces by the kernel's lane
    // count; the range check means 0 cannot be typed.
    app.add_option("--lanes", fast.lanes,
                   "Fast path: inputs per batch (default: the SHA-256 kernel's)")
        ->check(CLI::Range(1u, 16u));
    app.add_option("--branch-kernel", fast.branch_kernel,
                   "Fast path: branch-operation kernel (portable, avx2, avx512)");
    app.add_option("--sha256-kernel", fast.sha256_kernel,
                   "Fast path: SHA-256 lane kernel (portable, avx2, avx512, avx512vl-x8, "
                   "avx512vl-x16)");
    app.add_option("--sort-kernel", fast.sort_kernel,
                   "Fast path: suffix sorter variant (portable, avx2, avx512)");
    // Bound to no variable of its own: the callback writes the same flag that --reference sets.
    app.add_option("--evaluator", "Which path to measure (kept for old scripts): reference or fast")
        ->check(CLI::IsMember({"reference", "fast"}))
        ->each([&](const std::string& v) { reference = v == "reference"; });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit() prints the help or the error text and returns 0 for --help. Other codes of the
        // library are folded into 2.
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    // Has to come before any evaluator is made, since resolve() does not report names it cannot
    // find.
    if (const std::string problem = check_fast_path_options(fast); !problem.empty()) {
        std::cerr << "corvane-bench: " << problem << "\n";
        return 2;
    }
    rate.pin = !no_pin;

    const auto job = make_bench_job();
    if (stages) {
        StageOptions so;
        so.fast = fast;
        so.pin = rate.pin;
        // count() tells a typed --threads from the default. With --threads 8, seven threads mine
        // in the background while one is timed; without the option there is no load at all. The
        // lower limit of 1 on the option keeps the unsigned subtraction from wrapping.
        so.load_threads = app.count("--threads") > 0 ? rate.threads - 1 : 0;
        return run_stages(*job, so, std::cout);
    }
    // The rate options are shared by these two modes, where seconds applies to each measurement of
    // a round, not to the whole run.
    if (compare) return run_compare(*job, fast, rate, rounds, stdout);
    if (scaling) return run_scaling(*job, fast, rate, rounds, stdout);

    const Path path = reference ? Path::reference : Path::fast;
    // Supplies only the description and sizes printed below; measure_rate() receives the path and
    // the options, not this instance.
    const auto probe = make_evaluator(path, fast);
    std::printf("corvane-bench: %s path (%s), %u threads, %.2f seconds\n", path_name(path),
                probe->describe().c_str(), rate.threads, rate.seconds);
    // Skipped for the reference, whose batch is 1 and whose memory_bytes() is the base class's 0,
    // meaning unknown. For the fast path, 1572864 bytes would print as 1.50 MB.
    if (path == Path::fast) {
        std::printf("corvane-bench: batch=%zu memory_per_thread=%zu bytes (%.2f MB)\n",
                    probe->batch_size(), probe->memory_bytes(),
                    static_cast<double>(probe->memory_bytes()) / (1024.0 * 1024.0));
    }
    // Shows the settings before the long measurement even when the output goes to a pipe, where
    // stdout is usually buffered in full.
    std::fflush(stdout);
    const RateResult r = measure_rate(path, fast, *job, rate);
    // Seconds become milliseconds: 0.0125 prints as 12.500.
    std::printf("corvane-bench: slowest call %.3f ms (batch from nonce %llu)\n",
                r.slowest_batch_s * 1e3, static_cast<unsigned long long>(r.slowest_first));
    // Ends without a newline so that print_probes() can add its fields to the same line.
    std::printf(
        "corvane-bench: threads=%u hashes=%llu seconds=%.2f rate=%.2f H/s "
        "per_thread=%.2f H/s ",
        r.threads, static_cast<unsigned long long>(r.hashes), r.seconds, r.rate(), r.per_thread());
    print_probes(stdout, r);
    std::printf("\n");
    return 0;
}
