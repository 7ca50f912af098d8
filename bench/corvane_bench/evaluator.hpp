#pragma once
// One way of computing the proof of work of a nonce. Each benchmark thread owns its own
// instance, so an implementation may keep per-thread buffers. The reference implementation is
// the library's evaluate_nonce; faster paths are added beside it and compared against it.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "bench_job.hpp"
#include "pow/evaluate.hpp"

namespace corvane::bench {

class Evaluator {
public:
    virtual ~Evaluator() = default;
    virtual pow::PowValue evaluate(const JobCopy& job, std::uint64_t nonce) = 0;
};

struct EvaluatorKind {
    std::string_view name;
    std::unique_ptr<Evaluator> (*make)();
};

// Every known evaluator, the reference first.
const std::vector<EvaluatorKind>& evaluator_kinds();
const EvaluatorKind* find_evaluator(std::string_view name);

}  // namespace corvane::bench
