#pragma once
// The two ways of computing the proof of work that the benchmark measures: the reference path
// (evaluate_nonce, one nonce at a time) and the fast path (BatchEvaluator, a batch of nonces at
// a time). Each benchmark thread owns its own instance, made on that thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bench_job.hpp"
#include "corvanex/kernels.hpp"
#include "pow/evaluate.hpp"

namespace corvane::bench {

enum class Path { reference, fast };

const char* path_name(Path path);

// How the fast path is put together.
using FastPathOptions = corvanex::KernelChoice;

class Evaluator {
  public:
    virtual ~Evaluator() = default;
    // Nonces per call of evaluate() that keep the path fully busy.
    virtual std::size_t batch_size() const = 0;
    // out[k] = the proof of work of nonce first + k, for k < count <= batch_size().
    virtual void evaluate(const JobCopy& job, std::uint64_t first, std::size_t count,
                          pow::PowValue* out) = 0;
    // Heap memory owned by this evaluator, where it knows it.
    virtual std::size_t memory_bytes() const { return 0; }
    // The kernels it runs, for the log.
    virtual std::string describe() const = 0;
};

std::unique_ptr<Evaluator> make_evaluator(Path path, const FastPathOptions& options);

}  // namespace corvane::bench
