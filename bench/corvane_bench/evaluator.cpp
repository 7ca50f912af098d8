/*
 * Puts the reference path and the fast path behind one Evaluator interface and turns kernel names
 * into a configured hasher. Options go through check_fast_path_options() first, which reports bad
 * names and unsupported kernels as text; resolve() then assumes they are good. FastEvaluator's
 * constructor resolves the options, stores the description and hands the finished hasher to its
 * BatchEvaluator, which does the work of each evaluate() call.
 */
#include "evaluator.hpp"

#include <corvanex/astro_batch.hpp>
#include <string_view>

#include "ops/dispatch.hpp"
#include "pow/batch_evaluator.hpp"
#include "sha256/sha256.hpp"

namespace corvane::bench {
namespace {

namespace sha256 = corvanex::sha256;

// Compares with the names in the kernel table itself, so there is no second list to keep in step.
// Null means no such kernel.
const corvanex::ops::Kernel* find_branch_kernel(std::string_view name) {
    for (const auto& k : corvanex::ops::all_kernels()) {
        if (name == k.name) return &k;
    }
    return nullptr;
}

// Writes out only on a match; on false the caller's value is left as it was, which may be
// uninitialised.
bool find_sort_kernel(std::string_view name, corvanex::suffix::ColumnKernel& out) {
    using corvanex::suffix::ColumnKernel;
    static constexpr struct {
        std::string_view name;
        ColumnKernel kernel;
    } kNames[] = {{"portable", ColumnKernel::portable},
                  {"avx2", ColumnKernel::avx2},
                  {"avx512", ColumnKernel::avx512}};
    for (const auto& n : kNames) {
        if (n.name == name) {
            out = n.kernel;
            return true;
        }
    }
    return false;
}

// Same contract as find_sort_kernel().
bool find_sha256_kernel(std::string_view name, sha256::Kernel& out) {
    static constexpr struct {
        std::string_view name;
        sha256::Kernel kernel;
    } kNames[] = {{"portable", sha256::Kernel::portable},
                  {"avx2", sha256::Kernel::avx2},
                  {"avx512", sha256::Kernel::avx512},
                  {"avx512vl-x8", sha256::Kernel::avx512vl_x8},
                  {"avx512vl-x16", sha256::Kernel::avx512vl_x16}};
    for (const auto& n : kNames) {
        if (n.name == name) {
            out = n.kernel;
            return true;
        }
    }
    return false;
}

class ReferenceEvaluator final : public Evaluator {
  public:
    std::size_t batch_size() const override { return 1; }
    void evaluate(const JobCopy& job, std::uint64_t first, std::size_t count,
                  pow::PowValue* out) override {
        // Nonces are taken in order and one at a time, so any count works here, even one above
        // batch_size(). The 64-bit sum wraps to 0 past its largest value.
        for (std::size_t k = 0; k < count; ++k) {
            out[k] = pow::evaluate_nonce(job.pow_state, job.matrix, job.target, first + k);
        }
    }
    std::string describe() const override {
        return "evaluate_nonce: libdivsufsort, OpenSSL SHA-256";
    }
};

class FastEvaluator final : public Evaluator {
  public:
    explicit FastEvaluator(const FastPathOptions& o) : eval_(make_hasher(o, description_)) {}

    std::size_t batch_size() const override { return eval_.batch_size(); }
    void evaluate(const JobCopy& job, std::uint64_t first, std::size_t count,
                  pow::PowValue* out) override {
        eval_.evaluate(job.pow_state, job.matrix, job.target, first, count, out);
    }
    std::size_t memory_bytes() const override { return eval_.memory_bytes(); }
    std::string describe() const override { return description_; }

  private:
    // Declared before eval_, which make_hasher() describes into it while eval_ is being made.
    static std::unique_ptr<corvanex::AstroBatchHasher> make_hasher(const FastPathOptions& o,
                                                                   std::string& description) {
        const FastPathChoice c = resolve(o);
        description = c.describe();
        // The constructor without arguments is used only if branch kernel, digest kernel and lanes
        // were all left open; one explicit choice means passing all three, with resolve() having
        // filled in the others.
        auto hasher =
            c.defaults ? std::make_unique<corvanex::AstroBatchHasher>()
                       : std::make_unique<corvanex::AstroBatchHasher>(*c.branch, c.digest, c.lanes);
        // Applied after construction in both cases, so choosing just a sort kernel still keeps the
        // hasher's own defaults for the rest.
        if (c.sort_chosen) hasher->use_sort_variant(c.sort);
        return hasher;
    }

    std::string description_;
    pow::BatchEvaluator eval_;
};

}  // namespace

const char* path_name(Path path) {
    return path == Path::reference ? "reference" : "fast";
}

// Reports the first problem found. An empty name or 0 lanes passes, since it leaves the choice to
// resolve(). Each name is looked up before the CPU test, because that test needs a kernel to ask
// about.
std::string check_fast_path_options(const FastPathOptions& o) {
    if (!o.branch_kernel.empty()) {
        const corvanex::ops::Kernel* k = find_branch_kernel(o.branch_kernel);
        if (k == nullptr) return "unknown branch kernel " + o.branch_kernel;
        if (!k->cpu_supported()) return "this CPU cannot run the branch kernel " + o.branch_kernel;
    }
    if (!o.sha256_kernel.empty()) {
        sha256::Kernel k;
        if (!find_sha256_kernel(o.sha256_kernel, k))
            return "unknown SHA-256 kernel " + o.sha256_kernel;
        if (!sha256::kernel_supported(k))
            return "this CPU cannot run the SHA-256 kernel " + o.sha256_kernel;
    }
    if (!o.sort_kernel.empty()) {
        corvanex::suffix::ColumnKernel k;
        if (!find_sort_kernel(o.sort_kernel, k)) return "unknown sort kernel " + o.sort_kernel;
        if (!corvanex::suffix::cpu_supports(k))
            return "this CPU cannot run the sort kernel " + o.sort_kernel;
    }
    if (o.lanes > corvanex::AstroBatchHasher::kMaxLanes) return "at most 16 lanes";
    return {};
}

// Needs options that check_fast_path_options() accepted: an unknown branch name would leave branch
// null, and describe() dereferences it. Starts from the best choices for this CPU and overwrites
// those that were named.
FastPathChoice resolve(const FastPathOptions& o) {
    FastPathChoice c{&corvanex::ops::best_kernel(),
                     sha256::selected_kernel(),
                     0,
                     true,
                     corvanex::suffix::ColumnKernel::portable,
                     false};
    // Does not clear defaults, unlike the choices below, because the sorter variant is set on the
    // finished hasher.
    if (!o.sort_kernel.empty()) c.sort_chosen = find_sort_kernel(o.sort_kernel, c.sort);
    if (!o.branch_kernel.empty()) {
        c.branch = find_branch_kernel(o.branch_kernel);
        c.defaults = false;
    }
    if (!o.sha256_kernel.empty()) {
        find_sha256_kernel(o.sha256_kernel, c.digest);
        c.defaults = false;
    }
    if (o.lanes != 0) c.defaults = false;
    // Has to follow the digest choice: with 0 lanes the count comes from the kernel finally
    // selected, not from the one selected at the start.
    c.lanes = o.lanes != 0 ? o.lanes : sha256::kernel_lanes(c.digest);
    return c;
}

std::string FastPathChoice::describe() const {
    return "branch ops " + std::string(branch->name) + ", SHA-256 " +
           std::string(sha256::kernel_name(digest)) + ", " + std::to_string(lanes) + " lanes" +
           (sort_chosen ? ", sort variant " + std::to_string(static_cast<int>(sort)) : "");
}

// The options have no effect on the reference path.
std::unique_ptr<Evaluator> make_evaluator(Path path, const FastPathOptions& options) {
    if (path == Path::reference) return std::make_unique<ReferenceEvaluator>();
    return std::make_unique<FastEvaluator>(options);
}

}  // namespace corvane::bench
