#include "pow/target.hpp"

namespace corvane::pow {

U256 target_from_bits(std::uint32_t bits) {
    const std::uint32_t exponent = bits >> 24;
    std::uint32_t mantissa = bits & 0xFFFFFF;
    unsigned shift = 0;
    if (exponent <= 3) {
        mantissa >>= 8 * (3 - exponent);
    } else {
        shift = 8 * (exponent - 3);
    }
    // The sign bit of the compact form: a negative target is no target at all.
    if (mantissa > 0x7FFFFF) return U256{};
    return U256::from_limbs(mantissa, 0, 0, 0).shl(shift);
}

}  // namespace corvane::pow
