#pragma once

#include <cstdint>

#include "pow/u256.hpp"

namespace corvane::pow {

// The target encoded by a header's compact bits.
U256 target_from_bits(std::uint32_t bits);

}  // namespace corvane::pow
