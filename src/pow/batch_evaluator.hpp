#pragma once
// The proof of work of a run of consecutive nonces at once: the fast path of a mining thread.
// Gives exactly evaluate_nonce's value for every nonce.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pow/evaluate.hpp"
#include "pow/hasher/nonce_hasher.hpp"
#include "pow/matrix.hpp"
#include "pow/u256.hpp"

namespace corvanex {
class AstroBatchHasher;
}

namespace corvane::pow {

// One per thread. Owns the AstroBWTv3 batch hasher and so all the memory a nonce needs; made
// once, then evaluate() allocates nothing, takes no lock and reads only its arguments.
class BatchEvaluator {
  public:
    // With the best kernels of this CPU.
    BatchEvaluator();
    // With a hasher made for a purpose (chosen kernels or lane count).
    explicit BatchEvaluator(std::unique_ptr<corvanex::AstroBatchHasher> hasher);
    ~BatchEvaluator();

    BatchEvaluator(const BatchEvaluator&) = delete;
    BatchEvaluator& operator=(const BatchEvaluator&) = delete;

    // Nonces per full batch: a power of two that divides kCheckpointInterval, so that batches
    // never straddle a worker's checkpoint.
    std::size_t batch_size() const { return batch_size_; }

    // out[k] = evaluate_nonce(pow_state, matrix, target, first_nonce + k) for k < count, the
    // nonces wrapping modulo 2^64. count <= batch_size() is one batch; a larger count is
    // evaluated as several.
    void evaluate(const hasher::NonceHasher& pow_state, const PowMatrix& matrix, const U256& target,
                  std::uint64_t first_nonce, std::size_t count, PowValue* out);

    // Heap memory owned by this evaluator.
    std::size_t memory_bytes() const;

  private:
    std::unique_ptr<corvanex::AstroBatchHasher> hasher_;
    std::size_t batch_size_;
};

}  // namespace corvane::pow
