/*
 * Times the steps of the proof of work one by one, on a reference path and on the fast path, and
 * prints a table of each step's share. The seeds from the first Keccak step feed both paths, and
 * each path fills its own array of digests. The matrix steps are timed once, on the reference
 * digests, and appear in both tables. Before the tables are printed, the staged results are
 * compared with evaluate_nonce and the two paths with each other, and a mismatch ends the run with
 * status 1. Background threads can mine meanwhile, to show the figures under load.
 */
#include "stages.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <corvanex/astro_batch.hpp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "astro_context.hpp"
#include "bench_job.hpp"
#include "history.hpp"
#include "lane_loops.hpp"
#include "miner/cpu_affinity.hpp"
#include "miner/thread_count.hpp"
#include "ops/dispatch.hpp"
#include "pipeline.hpp"
#include "pow/evaluate.hpp"
#include "sha256/sha256.hpp"
#include "suffix/suffix_sorter.hpp"

namespace corvane::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace sha256 = corvanex::sha256;

double elapsed_ns(Clock::time_point since) {
    return std::chrono::duration<double, std::nano>(Clock::now() - since).count();
}

// A stage far shorter than the clock's resolution is timed over whole passes of all inputs,
// repeated until the passes have taken at least this long.
constexpr double kMinBatchNs = 50e6;

// Reads the clock only between whole passes, and always runs at least one. With 100 calls per pass
// and 20 ms a pass, the third pass crosses the limit at 60 ms, and the mean is 60e6 / 300 = 200000
// ns. The pass must be repeatable without changing its result, and calls_per_pass must be above
// zero.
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

// One table row. The name is a bare pointer, so it must outlive the row, as a string literal does;
// the note is owned because some are put together at run time.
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

void print_table(const char* title, const StageTime* stages, std::size_t count, unsigned inputs,
                 std::ostream& out) {
    double total = 0;
    for (std::size_t s = 0; s < count; ++s) total += stages[s].ns;
    out << "corvane-bench: " << title << " path, mean time per call over " << inputs
        << " inputs, one thread\n";
    char line[256];
    for (std::size_t s = 0; s < count; ++s) {
        std::snprintf(line, sizeof line, "  %-14s %12.3f us %6.2f %%  %s\n", stages[s].name,
                      stages[s].ns / 1e3, 100 * stages[s].ns / total, stages[s].note.c_str());
        out << line;
    }
    std::snprintf(line, sizeof line, "  %-14s %12.3f us %6.2f %%  %.1f H/s on one thread\n",
                  "total", total / 1e3, 100.0, 1e9 / total);
    out << line;
}

// Threads that mine the fast path until destroyed, on cores 1, 2, ... when pinning.
class BackgroundLoad {
  public:
    // The threads keep references to job and fast, so both must outlive this object.
    BackgroundLoad(const pow::MiningJob& job, const FastPathOptions& fast, unsigned threads,
                   bool pin) {
        for (unsigned t = 0; t < threads; ++t) {
            pool_.emplace_back([this, &job, &fast, t, pin] {
                // Core 0 is left to the thread that takes the measurements.
                if (pin) miner::pin_current_thread_to_core(t + 1);
                const JobCopy copy(job);
                const auto evaluator = make_evaluator(Path::fast, fast);
                std::vector<pow::PowValue> values(evaluator->batch_size());
                // Starts at 2^40 or above, away from the low nonces that the stages work on.
                std::uint64_t nonce = std::uint64_t{t + 1} << 40;
                while (!stop_.load(std::memory_order_relaxed)) {
                    evaluator->evaluate(copy, nonce, values.size(), values.data());
                    nonce += values.size();
                }
            });
        }
    }
    // Each thread looks at the flag only between batches, so the join waits for the evaluations in
    // hand.
    ~BackgroundLoad() {
        stop_.store(true, std::memory_order_relaxed);
        for (auto& th : pool_) th.join();
    }
    // The running threads hold this object's address, so it must not be copied.
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> pool_;
};

// The reference stages, input by input, each stage straight after the previous one, so that
// each finds the caches as it would in a real hash.
struct ReferenceTimes {
    // Nanoseconds summed over all inputs; run_stages turns them into means.
    double setup = 0, loop = 0, sort = 0, digest = 0;
    // Sums as well, for the means in the table's notes.
    double iterations = 0, rc4_passes = 0, sort_len = 0;
};

// Expects astro to have as many entries as seeds already. Adds to the sums in t, and returns false
// at the first failed sort, leaving the later digests unset.
bool time_reference(const std::vector<pow::Hash256>& seeds, std::vector<pow::Hash256>& astro,
                    ReferenceTimes& t, std::ostream& out) {
    auto hist = std::make_unique<corvanex::History>();
    const auto sa = std::make_unique<std::int32_t[]>(corvanex::kMaxSortLen);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        auto t0 = Clock::now();
        // One history serves all inputs, so it is zeroed for each, and the zeroing counts to
        // set-up.
        std::memset(hist->bytes, 0, sizeof hist->bytes);
        corvanex::LoopState st;
        corvanex::setup_loop_state(seeds[i].bytes.data(), st);
        t.setup += elapsed_ns(t0);

        t0 = Clock::now();
        // The callback runs inside the timed loop, so counting the RC4 passes is part of this
        // stage's time.
        corvanex::run_main_loop(
            st, *hist, corvanex::ReferenceLoopOps{},
            [&t](const corvanex::IterationTrace& it) { t.rc4_passes += it.rc4_pass(); });
        t.loop += elapsed_ns(t0);

        t0 = Clock::now();
        const int rc = corvanex::divsufsort_sort(hist->bytes, sa.get(),
                                                 static_cast<std::int32_t>(hist->sort_len));
        t.sort += elapsed_ns(t0);
        if (rc != 0) {
            out << "corvane-bench: the suffix sort failed\n";
            return false;
        }

        t0 = Clock::now();
        corvanex::sha256_suffix_array(astro[i].bytes.data(), sa.get(), hist->sort_len);
        t.digest += elapsed_ns(t0);

        t.iterations += hist->iterations;
        t.sort_len += hist->sort_len;
    }
    return true;
}

// The fast path's stages as corvanex::AstroBatchHasher runs them: per group of inputs, set-up
// and the vector-kernel loops side by side on histories reused between groups, then each sort
// into the input's lane;
// per full batch, one multi-lane SHA-256 call, whose time is shared out over its lanes.
struct FastTimes {
    // The first three are sums over all inputs. digest_per_lane is a sum over full batches until
    // the end of time_fast, which turns it into a mean per lane.
    double setup = 0, loop = 0, sort = 0, digest_per_lane = 0;
    double sort_fallbacks = 0;
    std::size_t lanes = 0, full_batches = 0;
    std::string kernels;
};

// Works through the inputs in batches of t.lanes and, within a batch, in groups of kLoopLanes.
// Buffers are allocated before the first batch at their largest size, so that no stage's time
// includes setting them up. Like the reference, it needs astro sized to match seeds.
void time_fast(const std::vector<pow::Hash256>& seeds, const FastPathOptions& o,
               std::vector<pow::Hash256>& astro, FastTimes& t) {
    const corvanex::KernelChoice& c = o;
    t.lanes = c.lanes;
    t.kernels = corvanex::describe(c);

    corvanex::KernelLoopOps loop_ops(c.branch);
    constexpr std::size_t kLoopLanes = corvanex::AstroContext::kLanes;
    std::unique_ptr<corvanex::History> hists[kLoopLanes];
    std::unique_ptr<corvanex::LoopState> states[kLoopLanes];
    // Carried from group to group for each lane, as the histories are, and passed to
    // clear_rows_past_end after each loop.
    std::uint32_t rows_written[kLoopLanes] = {};
    for (std::size_t k = 0; k < kLoopLanes; ++k) {
        hists[k] = std::make_unique<corvanex::History>();
        std::memset(hists[k]->bytes, 0, sizeof hists[k]->bytes);
        states[k] = std::make_unique<corvanex::LoopState>();
    }
    corvanex::suffix::SuffixSorter sorter(corvanex::kMaxSortLen);
    sorter.use_kernel(c.sort);
    std::vector<std::vector<std::int32_t>> lanes(t.lanes,
                                                 std::vector<std::int32_t>(corvanex::kMaxSortLen));
    // A kernel over packed words gets each array packed after its sort, as the batch hasher
    // does; the packing counts to the SHA-256 stage.
    const bool packed = sha256::hashes_packed(c.digest);
    std::vector<std::vector<std::uint16_t>> low(
        t.lanes, std::vector<std::uint16_t>(sha256::packed_low_entries(corvanex::kMaxSortLen)));
    std::vector<std::vector<std::uint16_t>> high(
        t.lanes, std::vector<std::uint16_t>(sha256::packed_high_entries(corvanex::kMaxSortLen)));
    // This and the other arrays of kMaxLanes entries are indexed by lane, so t.lanes must not
    // exceed kMaxLanes.
    sha256::PackedWords packed_msgs[corvanex::AstroBatchHasher::kMaxLanes];
    double pack_ns = 0;

    const std::uint8_t* msgs[corvanex::AstroBatchHasher::kMaxLanes];
    std::size_t lens[corvanex::AstroBatchHasher::kMaxLanes];
    std::uint8_t digests[corvanex::AstroBatchHasher::kMaxLanes][32];
    // The last batch may be short: 40 inputs on 16 lanes run as 16, 16 and 8.
    for (std::size_t first = 0; first < seeds.size(); first += t.lanes) {
        const std::size_t n = std::min(t.lanes, seeds.size() - first);
        for (std::size_t group = 0; group < n; group += kLoopLanes) {
            // The last group of a batch may be short too, and then only the first g states and
            // histories are used.
            const std::size_t g = std::min(kLoopLanes, n - group);
            corvanex::LaneLoop loops[kLoopLanes];
            std::uint8_t in[kLoopLanes][32];
            corvanex::LoopState* st[kLoopLanes];
            for (std::size_t k = 0; k < g; ++k) {
                // The set-up takes its seeds as one block of 32-byte rows, so they are copied
                // together before the clock starts.
                std::memcpy(in[k], seeds[first + group + k].bytes.data(), 32);
                st[k] = states[k].get();
                loops[k].st = states[k].get();
                loops[k].hist = hists[k].get();
            }
            auto t0 = Clock::now();
            corvanex::setup_loop_states_fast(in, st, g);
            t.setup += elapsed_ns(t0);

            t0 = Clock::now();
            corvanex::run_main_loops(loops, g, loop_ops);
            // The histories were zeroed only once, before the first batch, so what an earlier
            // input left behind is cleared here. That counts to the loop, whereas the reference
            // path counts its zeroing to set-up.
            for (std::size_t k = 0; k < g; ++k)
                corvanex::clear_rows_past_end(*hists[k], rows_written[k]);
            t.loop += elapsed_ns(t0);

            for (std::size_t k = 0; k < g; ++k) {
                const corvanex::History& hist = *hists[k];
                // Packed, every array is sorted into one and packed from there, as the batch
                // hasher does.
                std::vector<std::int32_t>& lane = lanes[packed ? 0 : group + k];
                t0 = Clock::now();
                sorter.sort_padded(hist.bytes, hist.sort_len, lane.data());
                t.sort += elapsed_ns(t0);
                t.sort_fallbacks += sorter.last_fell_back();
                // When packed, these pointers all lead to the one array that each sort overwrites.
                // That does no harm, because the packed call below reads packed_msgs instead.
                msgs[group + k] = reinterpret_cast<const std::uint8_t*>(lane.data());
                // The message is the array's raw bytes, four per entry: a sort_len of 70000 makes
                // 280000 bytes.
                lens[group + k] = std::size_t{hist.sort_len} * 4;
                if (packed) {
                    t0 = Clock::now();
                    sha256::pack_words(lane.data(), hist.sort_len, low[group + k].data(),
                                       high[group + k].data());
                    // Gathered over the whole batch and added to the digest time once it is known
                    // whether the batch was full.
                    pack_ns += elapsed_ns(t0);
                    // Points into this lane's own low and high arrays, so the packed words stay
                    // intact when the shared sort array is reused.
                    packed_msgs[group + k] = {low[group + k].data(), high[group + k].data(),
                                              hist.sort_len};
                }
            }
        }
        const auto t0 = Clock::now();
        if (packed) {
            sha256::hash_packed_with(c.digest, packed_msgs, n, digests);
        } else {
            sha256::hash_many_with(c.digest, msgs, lens, n, digests);
        }
        // A short batch is still hashed, for the comparison later, but not timed: its cost shared
        // over all lanes would distort the mean. With fewer inputs than lanes the figure stays 0.
        if (n == t.lanes) {
            t.digest_per_lane += elapsed_ns(t0) + pack_ns;
            ++t.full_batches;
        }
        // Reset after short batches as well, so that packing time never carries over into another
        // batch.
        pack_ns = 0;
        for (std::size_t k = 0; k < n; ++k) {
            std::memcpy(astro[first + k].bytes.data(), digests[k], 32);
        }
    }
    // Two full batches of 16 lanes divide the summed time by 32.
    if (t.full_batches > 0) t.digest_per_lane /= static_cast<double>(t.full_batches * t.lanes);
}

}  // namespace

// Runs the stages on nonces 0 to inputs - 1. Returns 0 after printing both tables, or 1 when a
// sort fails or a result does not match.
int run_stages(const pow::MiningJob& job, const StageOptions& options, std::ostream& out) {
    const unsigned inputs = options.inputs;
    // The measuring thread needs a core besides the load's: 3 load threads are pinned only if
    // worker_thread_count gives at least 4.
    const bool pin =
        options.pin && options.load_threads + 1 <= miner::worker_thread_count(std::nullopt);
    if (pin) miner::pin_current_thread_to_core(0);
    // Lives until the function returns, so the load covers every stage, and the early returns stop
    // and join the threads too.
    const BackgroundLoad load(job, options.fast, options.load_threads, pin);
    if (options.load_threads > 0) {
        out << "corvane-bench: " << options.load_threads
            << " more threads mine the fast path meanwhile\n";
    }

    const JobCopy copy(job);
    std::vector<pow::Hash256> seeds(inputs), ref_astro(inputs), fast_astro(inputs);
    std::vector<pow::Hash256> mixed(inputs), final_hash(inputs);

    // Every pass writes the same seeds again, so the repeats leave the input of the later stages
    // unchanged.
    const double keccak1_ns = mean_ns_per_call(inputs, [&] {
        for (unsigned i = 0; i < inputs; ++i) seeds[i] = copy.pow_state.finalize(i);
    });

    ReferenceTimes ref;
    if (!time_reference(seeds, ref_astro, ref, out)) return 1;
    FastTimes fast;
    time_fast(seeds, options.fast, fast_astro, fast);

    // Needs the digests from time_reference, so it comes after it; the second Keccak step in turn
    // needs the mixed values written here.
    const double matrix_ns = mean_ns_per_call(inputs, [&] {
        for (unsigned i = 0; i < inputs; ++i) {
            mixed[i] = pow::apply_matrix(copy.matrix, ref_astro[i]);
        }
    });
    const double keccak2_ns = mean_ns_per_call(inputs, [&] {
        for (unsigned i = 0; i < inputs; ++i) final_hash[i] = pow::hasher::matrix_hash(mixed[i]);
    });

    // The stages measured must be the proof of work that is mined, on both paths.
    for (unsigned i = 0; i < inputs; ++i) {
        // Computes the whole hash in one call, which checks the chain of separately timed stages
        // from the seed to the final value.
        const auto v = pow::evaluate_nonce(copy.pow_state, copy.matrix, copy.target, i);
        if (v.value != pow::U256::from_hash(final_hash[i])) {
            out << "corvane-bench: the staged result of nonce " << i
                << " differs from evaluate_nonce\n";
            return 1;
        }
        // Comparing the digests is enough for the fast path, since both paths share the steps
        // before and after them.
        if (fast_astro[i] != ref_astro[i]) {
            out << "corvane-bench: the fast path's AstroBWTv3 result of nonce " << i
                << " differs from the reference\n";
            return 1;
        }
    }

    // A double, so that the divisions of the summed times and counts below keep their fractions.
    const double n = inputs;
    const StageTime ref_stages[] = {
        {"nonce keccak", keccak1_ns, ""},
        {"set-up", ref.setup / n, "SHA-256, Salsa20, RC4, FNV-1a, zeroed history"},
        {"branch loop", ref.loop / n,
         "mean " + fixed(ref.iterations / n, 1) + " iterations, " + fixed(ref.rc4_passes / n, 1) +
             " RC4 passes"},
        {"suffix array", ref.sort / n,
         "libdivsufsort, mean " + fixed(ref.sort_len / n, 0) + " bytes"},
        {"final sha-256", ref.digest / n, "one message at a time"},
        {"matrix step", matrix_ns, ""},
        {"matrix keccak", keccak2_ns, ""},
    };
    print_table("reference", ref_stages, std::size(ref_stages), inputs, out);

    // Here sort_fallbacks is shown as a total over all inputs, and digest_per_lane goes in
    // undivided because it is already a mean.
    const StageTime fast_stages[] = {
        {"nonce keccak", keccak1_ns, ""},
        {"set-up", fast.setup / n, "SHA-256, Salsa20, RC4, FNV-1a"},
        {"branch loop", fast.loop / n, fast.kernels},
        {"suffix array", fast.sort / n,
         "row-structured sort, " + fixed(fast.sort_fallbacks, 0) + " fallbacks"},
        {"final sha-256", fast.digest_per_lane,
         "per lane of " + std::to_string(fast.full_batches) + " full batches"},
        {"matrix step", matrix_ns, ""},
        {"matrix keccak", keccak2_ns, ""},
    };
    print_table("fast", fast_stages, std::size(fast_stages), inputs, out);
    return 0;
}

}  // namespace corvane::bench
