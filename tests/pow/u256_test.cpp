/*
 * Pins down the 256-bit integer by building expected values from four 64-bit limbs, least
 * significant first. Byte loading is checked against both the limbs and the printed hex, so the
 * two views must agree. The shift and ordering tests then rely on that limb order.
 */
#include "pow/u256.hpp"

#include <gtest/gtest.h>

namespace corvane::pow {
namespace {

TEST(U256, BytesAreLittleEndianLimbsLeastSignificantFirst) {
    std::uint8_t bytes[32];
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    const U256 v = U256::from_le_bytes(bytes);
    EXPECT_EQ(v, U256::from_limbs(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL,
                                  0x1716151413121110ULL, 0x1f1e1d1c1b1a1918ULL));
    EXPECT_EQ(v.to_hex(), "1f1e1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100");
}

TEST(U256, ShiftLeftCarriesAcrossLimbsAndDropsBitsBeyond255) {
    const U256 one = U256::from_limbs(1, 0, 0, 0);
    const U256 pattern = U256::from_limbs(0x8000000000000001ULL, 0, 0, 0x8000000000000001ULL);
    struct Case {
        U256 in;
        unsigned bits;
        U256 out;
    };
    // 0, 64 and 256 are the edges of limb arithmetic: a carry computed as limb >> (64 - 0) would
    // be undefined in C++. For pattern shifted by 65, bit 0 lands on bit 65 (limb 1 = 2), bit 63
    // on bit 128 (limb 2 = 1), and both bits of limb 3 fall off.
    const Case cases[] = {
        {one, 0, one},
        {one, 1, U256::from_limbs(2, 0, 0, 0)},
        {one, 64, U256::from_limbs(0, 1, 0, 0)},
        {one, 127, U256::from_limbs(0, 0x8000000000000000ULL, 0, 0)},
        {one, 255, U256::from_limbs(0, 0, 0, 0x8000000000000000ULL)},
        {one, 256, U256{}},
        {one, 1000, U256{}},
        {pattern, 1, U256::from_limbs(2, 1, 0, 2)},
        {pattern, 65, U256::from_limbs(0, 2, 1, 0)},
        {U256::from_limbs(0xffff, 0, 0, 0), 208, U256::from_limbs(0, 0, 0, 0xffff0000ULL)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.in.shl(c.bits), c.out) << "shift " << c.bits;
}

TEST(U256, OrdersByLimb3First) {
    const U256 big_low = U256::from_limbs(~0ULL, ~0ULL, ~0ULL, 0);
    const U256 small_high = U256::from_limbs(0, 0, 0, 1);
    EXPECT_LT(big_low, small_high);
    EXPECT_GT(U256::from_limbs(0, 1, 0, 0), U256::from_limbs(~0ULL, 0, 0, 0));
    EXPECT_EQ(U256::from_limbs(1, 2, 3, 4) <=> U256::from_limbs(1, 2, 3, 4),
              std::strong_ordering::equal);
    // Limbs compare unsigned.
    EXPECT_GT(U256::from_limbs(0, 0, 0, 0x8000000000000000ULL), U256::from_limbs(0, 0, 0, 1));
}

}  // namespace
}  // namespace corvane::pow
