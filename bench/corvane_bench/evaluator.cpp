#include "evaluator.hpp"

namespace corvane::bench {
namespace {

class ReferenceEvaluator final : public Evaluator {
public:
    pow::PowValue evaluate(const JobCopy& job, std::uint64_t nonce) override {
        return pow::evaluate_nonce(job.pow_state, job.matrix, job.target, nonce);
    }
};

}  // namespace

const std::vector<EvaluatorKind>& evaluator_kinds() {
    static const std::vector<EvaluatorKind> kinds = {
        {"reference", [] { return std::unique_ptr<Evaluator>(new ReferenceEvaluator); }},
    };
    return kinds;
}

const EvaluatorKind* find_evaluator(std::string_view name) {
    for (const auto& kind : evaluator_kinds()) {
        if (kind.name == name) return &kind;
    }
    return nullptr;
}

}  // namespace corvane::bench
