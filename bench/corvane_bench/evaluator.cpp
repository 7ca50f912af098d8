/*
 * Puts two ways of computing the proof of work behind one interface, so the code that measures
 * them need not know which it runs. make_evaluator picks the implementation; callers ask it for
 * its batch size and then pass consecutive nonces to evaluate().
 */
#include "evaluator.hpp"

#include <corvanex/astro_batch.hpp>

#include "pow/batch_evaluator.hpp"

namespace corvane::bench {
namespace {

class ReferenceEvaluator final : public Evaluator {
  public:
    std::size_t batch_size() const override { return 1; }
    void evaluate(const JobCopy& job, std::uint64_t first, std::size_t count,
                  pow::PowValue* out) override {
        // Nonces are computed one by one, so unlike the interface's promise this loop would also
        // take a count above batch_size().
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
    // The description is made from the options up front, since only the hasher built from them is
    // kept, inside eval_.
    explicit FastEvaluator(const FastPathOptions& o)
        : description_(corvanex::describe(o)),
          eval_(std::make_unique<corvanex::AstroBatchHasher>(o)) {}

    std::size_t batch_size() const override { return eval_.batch_size(); }
    void evaluate(const JobCopy& job, std::uint64_t first, std::size_t count,
                  pow::PowValue* out) override {
        eval_.evaluate(job.pow_state, job.matrix, job.target, first, count, out);
    }
    std::size_t memory_bytes() const override { return eval_.memory_bytes(); }
    std::string describe() const override { return description_; }

  private:
    std::string description_;
    pow::BatchEvaluator eval_;
};

}  // namespace

const char* path_name(Path path) {
    return path == Path::reference ? "reference" : "fast";
}

std::unique_ptr<Evaluator> make_evaluator(Path path, const FastPathOptions& options) {
    if (path == Path::reference) return std::make_unique<ReferenceEvaluator>();
    return std::make_unique<FastEvaluator>(options);
}

}  // namespace corvane::bench
