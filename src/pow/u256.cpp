#include "pow/u256.hpp"

#include "common/hex.hpp"
#include "pow/hasher/le_bytes.hpp"

namespace corvane::pow {

U256 U256::from_le_bytes(const std::uint8_t bytes[32]) {
    U256 v;
    for (int i = 0; i < 4; ++i) v.limbs[i] = hasher::load_le64(bytes + 8 * i);
    return v;
}

U256 U256::shl(unsigned bits) const {
    U256 r;
    if (bits >= 256) return r;
    const unsigned limb_shift = bits / 64;
    const unsigned bit_shift = bits % 64;
    // A shift of 200 gives limb_shift 3 and bit_shift 8, so just limb 3 is written, from limb 0.
    for (unsigned i = 3 + 1; i-- > limb_shift;) {
        const unsigned src = i - limb_shift;
        std::uint64_t v = limbs[src] << bit_shift;
        // With bit_shift 0 this would shift by 64, which is undefined.
        if (bit_shift != 0 && src > 0) v |= limbs[src - 1] >> (64 - bit_shift);
        r.limbs[i] = v;
    }
    return r;
}

std::string U256::to_hex() const {
    std::uint8_t be[32];
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 8; ++b) {
            be[8 * (3 - i) + (7 - b)] = static_cast<std::uint8_t>(limbs[i] >> (8 * b));
        }
    }
    return corvane::to_hex(be, sizeof be);
}

}  // namespace corvane::pow
