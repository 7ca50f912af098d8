/*
 * Covers both uses of a target: expanding it from its 32-bit compact form, and comparing a 256-bit
 * value with it. Limbs are given least significant first throughout.
 */
#include "pow/target.hpp"

#include <gtest/gtest.h>

#include "pow/evaluate.hpp"

namespace corvane::pow {
namespace {

// Gives m * 2^s, dropping bits shifted past bit 255.
U256 shifted(std::uint64_t m, unsigned s) {
    return U256::from_limbs(m, 0, 0, 0).shl(s);
}

TEST(TargetFromBits, CompactExamples) {
    struct Case {
        std::uint32_t bits;
        U256 target;
    };
    // The top byte is an exponent e and the rest a mantissa, shifted left by 8 * (e - 3) bits:
    // 0x1d is 29, so 0xffff moves up 208. Below 3 the shift goes right, and 0x02123456 keeps
    // 0x1234. At 0x23 the shift is 256, which leaves nothing.
    const Case cases[] = {
        {0x1d00ffff, shifted(0xffff, 208)},
        {0x207fffff, shifted(0x7fffff, 232)},
        {0x03123456, shifted(0x123456, 0)},
        {0x02123456, shifted(0x1234, 0)},
        {0x01123456, shifted(0x12, 0)},
        {0x00123456, U256{}},
        {0x04800000, U256{}},            // mantissa above 0x7FFFFF
        {0x01800000, shifted(0x80, 0)},  // shifted right to 0x80 first: not negative
        {0x22000001, shifted(1, 248)},
        {0x23000001, U256{}},
        {0x21010100, shifted(1, 248)},  // bit 256 is lost, bit 248 stays
        {0xff7fffff, U256{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(target_from_bits(c.bits), c.target) << std::hex << c.bits;
    }
}

TEST(TargetFromBits, ExampleInHex) {
    EXPECT_EQ(target_from_bits(0x1d00ffff).to_hex(),
              "00000000ffff0000000000000000000000000000000000000000000000000000");
}

TEST(MeetsTarget, ValueAtOrBelowTargetSolves) {
    // The limbs all differ, so comparing against the wrong limb can change an outcome.
    const U256 target = U256::from_limbs(5, 6, 7, 8);
    struct Case {
        U256 value;
        bool found;
    };
    // The highest limb that differs decides, whatever the lower ones hold.
    const Case cases[] = {
        {target, true},                                    // equal counts
        {U256::from_limbs(6, 6, 7, 8), false},             // one above
        {U256::from_limbs(4, 6, 7, 8), true},              // one below
        {U256::from_limbs(~0ULL, ~0ULL, ~0ULL, 7), true},  // limb 3 below decides
        {U256::from_limbs(0, 0, 0, 9), false},             // limb 3 above decides
        {U256::from_limbs(0, 7, 7, 8), false},             // limb 1 above, limb 0 below
    };
    for (const auto& c : cases) {
        EXPECT_EQ(meets_target(c.value, target), c.found) << c.value.to_hex();
    }
    // A zero target is still met by the value zero, and by no other.
    EXPECT_TRUE(meets_target(U256{}, U256{}));
    EXPECT_FALSE(meets_target(U256::from_limbs(1, 0, 0, 0), U256{}));
}

}  // namespace
}  // namespace corvane::pow
