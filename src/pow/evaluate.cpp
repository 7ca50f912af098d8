#include "pow/evaluate.hpp"

#include <corvanex/astrobwtv3.hpp>

namespace corvane::pow {

// Every intermediate value lives on this stack frame; the job's data is only read.
PowValue evaluate_nonce(const hasher::NonceHasher& pow_state, const PowMatrix& matrix,
                        const U256& target, std::uint64_t nonce) {
    const Hash256 seed = pow_state.finalize(nonce);
    Hash256 astro;
    corvanex::astrobwtv3_hash(astro.bytes.data(), seed.bytes.data());
    const Hash256 mixed = apply_matrix(matrix, astro);
    const U256 value = U256::from_hash(hasher::matrix_hash(mixed));
    return {meets_target(value, target), value};
}

}  // namespace corvane::pow
