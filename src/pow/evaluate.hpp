#pragma once

#include <cstdint>

#include "pow/hasher/nonce_hasher.hpp"
#include "pow/matrix.hpp"
#include "pow/u256.hpp"

namespace corvane::pow {

struct PowValue {
    bool found;  // value <= target
    U256 value;
};

// A proof-of-work value solves a job when it does not exceed the target: equal counts.
constexpr bool meets_target(const U256& value, const U256& target) noexcept {
    return value <= target;
}

// The proof of work of one nonce, reference path.
PowValue evaluate_nonce(const hasher::NonceHasher& pow_state, const PowMatrix& matrix,
                        const U256& target, std::uint64_t nonce);

}  // namespace corvane::pow
