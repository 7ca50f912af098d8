#include "difficulty.hpp"

#include <limits>

namespace corvane::testnode {

pow::U256 target_for_difficulty(std::uint64_t hashes_per_block) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    if (hashes_per_block <= 1) return pow::U256::from_limbs(kMax, kMax, kMax, kMax);
    // Long division of 2^256 (a one above four zero limbs) by a 64-bit divisor, top limb first.
    pow::U256 q;
    unsigned __int128 rem = 1;
    for (int i = 3; i >= 0; --i) {
        const unsigned __int128 cur = rem << 64;
        q.limbs[i] = static_cast<std::uint64_t>(cur / hashes_per_block);
        rem = cur % hashes_per_block;
    }
    return q;
}

std::uint32_t compact_from_target(const pow::U256& target) {
    int top = 31;  // index of the most significant non-zero byte
    auto byte_at = [&](int i) -> std::uint32_t {
        return static_cast<std::uint32_t>(target.limbs[i / 8] >> (8 * (i % 8))) & 0xFF;
    };
    while (top >= 0 && byte_at(top) == 0) --top;
    if (top < 0) return 0;
    std::uint32_t size = static_cast<std::uint32_t>(top) + 1;
    std::uint32_t mantissa = 0;
    for (int k = 0; k < 3; ++k) {
        const int i = top - k;
        mantissa = (mantissa << 8) | (i >= 0 ? byte_at(i) : 0);
    }
    // Below three bytes the mantissa stays left-aligned: the decoder shifts it back down.
    // The decoder reads a mantissa above 0x7FFFFF as zero: move one byte into the exponent instead.
    if (mantissa & 0x800000) {
        mantissa >>= 8;
        ++size;
    }
    return (size << 24) | mantissa;
}

}  // namespace corvane::testnode
