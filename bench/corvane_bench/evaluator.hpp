#pragma once
// The two ways of computing the proof of work that the benchmark measures: the reference path
// (evaluate_nonce, one nonce at a time) and the fast path (BatchEvaluator, a batch of nonces at
// a time). Each benchmark thread owns its own instance, made on that thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bench_job.hpp"
#include "ops/kernel.hpp"
#include "pow/evaluate.hpp"
#include "sha256/sha256.hpp"
#include "suffix/column_sort.hpp"

namespace corvane::bench {

enum class Path { reference, fast };

const char* path_name(Path path);

// How the fast path is put together; empty names and 0 lanes mean this CPU's best choice.
struct FastPathOptions {
    std::string branch_kernel;  // "portable", "avx2", "avx512"
    std::string sha256_kernel;  // "portable", "avx2", "avx512"
    std::string sort_kernel;    // "portable", "avx2", "avx512": the suffix sorter's variant
    unsigned lanes = 0;         // 1 .. 16
};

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

// Checks the fast-path options against this CPU; returns an empty text when they can be used,
// otherwise what is wrong.
std::string check_fast_path_options(const FastPathOptions& options);

// The kernels and lane count that checked options stand for.
struct FastPathChoice {
    const corvanex::ops::Kernel* branch;
    corvanex::sha256::Kernel digest;
    std::size_t lanes;
    bool defaults;  // no kernel or lane count chosen: the hasher picks by itself
    corvanex::suffix::ColumnKernel sort;
    bool sort_chosen;  // otherwise the sorter picks its own variant

    std::string describe() const;
};
FastPathChoice resolve(const FastPathOptions& options);

std::unique_ptr<Evaluator> make_evaluator(Path path, const FastPathOptions& options);

}  // namespace corvane::bench
