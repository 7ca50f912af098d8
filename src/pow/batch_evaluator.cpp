#include "pow/batch_evaluator.hpp"

#include <algorithm>
#include <bit>
#include <corvanex/astro_batch.hpp>
#include <cstring>

#include "pow/checkpoint.hpp"

namespace corvane::pow {
namespace {

// The largest power of two that is at most `lanes` and divides the checkpoint interval.
std::size_t batch_size_for(std::size_t lanes) {
    return std::bit_floor(std::clamp<std::size_t>(lanes, 1, kCheckpointInterval));
}

}  // namespace

BatchEvaluator::BatchEvaluator() : BatchEvaluator(std::make_unique<corvanex::AstroBatchHasher>()) {}

// The hasher must not be null: its lanes() is read here, after hasher_ has taken ownership, which
// relies on hasher_ being declared before batch_size_.
BatchEvaluator::BatchEvaluator(std::unique_ptr<corvanex::AstroBatchHasher> hasher)
    : hasher_(std::move(hasher)), batch_size_(batch_size_for(hasher_->lanes())) {}

// Defined here because deleting the hasher needs its complete type, which the header only
// forward-declares.
BatchEvaluator::~BatchEvaluator() = default;

void BatchEvaluator::evaluate(const hasher::NonceHasher& pow_state, const PowMatrix& matrix,
                              const U256& target, std::uint64_t first_nonce, std::size_t count,
                              PowValue* out) {
    std::uint8_t buf[corvanex::AstroBatchHasher::kMaxLanes][32];
    while (count > 0) {
        // The last batch may be short: 300 nonces at batch size 128 run as 128, 128 and 44.
        const std::size_t n = std::min(count, batch_size_);
        for (std::size_t k = 0; k < n; ++k) {
            const Hash256 seed = pow_state.finalize(first_nonce + k);
            std::memcpy(buf[k], seed.bytes.data(), 32);
        }
        hasher_->hash(buf, buf, n);
        for (std::size_t k = 0; k < n; ++k) {
            Hash256 astro;
            std::memcpy(astro.bytes.data(), buf[k], 32);
            const U256 value = U256::from_hash(hasher::matrix_hash(apply_matrix(matrix, astro)));
            out[k] = {meets_target(value, target), value};
        }
        first_nonce += n;
        count -= n;
        out += n;
    }
}

std::size_t BatchEvaluator::memory_bytes() const {
    return sizeof(*this) + hasher_->memory_bytes();
}

}  // namespace corvane::pow
