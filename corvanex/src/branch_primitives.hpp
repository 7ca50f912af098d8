/*
 * Evaluates one byte step chosen by an enum value, so that a chain is a series of apply_prim
 * calls, each taking the previous result as x. Arithmetic is done in int and cut back to 8 bits,
 * which makes it wrap modulo 256.
 */
#pragma once
// The byte primitives that branch operations chain. x is the byte being transformed, h the byte
// just past the operation's range. All rotations are 8-bit rotations.

#include <bit>
#include <cstdint>

namespace corvanex {

enum class Prim : std::uint8_t {
    none,  // pads step lists shorter than four
    bnot,
    xor_hi,
    and_hi,
    add_self,
    mul_self,
    sub_xor97,
    shl_low2,
    shr_low2,
    rotl_self,
    rotl1,
    rotl2,
    rotl3,
    rotl4,
    rotl5,
    rotl6,
    xor_popcnt,
    xor_rotl2,
    xor_rotl4,
    rev_bits,
};

constexpr std::uint8_t rotl8(std::uint8_t x, unsigned r) {
    return std::rotl(x, static_cast<int>(r & 7));
}

constexpr std::uint8_t rev_bits8(std::uint8_t x) {
    // Swaps nibbles, then bit pairs, then single bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
    x = static_cast<std::uint8_t>((x >> 4) | (x << 4));
    x = static_cast<std::uint8_t>(((x & 0xCC) >> 2) | ((x & 0x33) << 2));
    x = static_cast<std::uint8_t>(((x & 0xAA) >> 1) | ((x & 0x55) << 1));
    return x;
}

// Must name exactly the primitives whose case in apply_prim uses h.
constexpr bool prim_reads_h(Prim p) {
    return p == Prim::xor_hi || p == Prim::and_hi;
}

constexpr std::uint8_t apply_prim(Prim p, std::uint8_t x, std::uint8_t h) {
    using u8 = std::uint8_t;
    switch (p) {
        case Prim::none:
            return x;
        case Prim::bnot:
            return static_cast<u8>(~x);
        case Prim::xor_hi:
            return static_cast<u8>(x ^ h);
        case Prim::and_hi:
            return static_cast<u8>(x & h);
        case Prim::add_self:
            return static_cast<u8>(x + x);
        case Prim::mul_self:
            return static_cast<u8>(x * x);
        case Prim::sub_xor97:
            // Wraps below zero: x = 0 gives 0 - 97, which is stored as 159.
            return static_cast<u8>(x - (x ^ 97));
        case Prim::shl_low2:
            // The shift count is x's own low two bits: 0x03 shifts by 3 and gives 0x18.
            return static_cast<u8>(x << (x & 3));
        case Prim::shr_low2:
            return static_cast<u8>(x >> (x & 3));
        case Prim::rotl_self:
            return rotl8(x, x & 7);
        case Prim::rotl1:
            return rotl8(x, 1);
        case Prim::rotl2:
            return rotl8(x, 2);
        case Prim::rotl3:
            return rotl8(x, 3);
        case Prim::rotl4:
            return rotl8(x, 4);
        case Prim::rotl5:
            return rotl8(x, 5);
        case Prim::rotl6:
            return rotl8(x, 6);
        case Prim::xor_popcnt:
            // The count is of x before the XOR: 0xFF has 8 bits set and gives 0xF7.
            return static_cast<u8>(x ^ std::popcount(x));
        case Prim::xor_rotl2:
            return static_cast<u8>(x ^ rotl8(x, 2));
        case Prim::xor_rotl4:
            return static_cast<u8>(x ^ rotl8(x, 4));
        case Prim::rev_bits:
            return rev_bits8(x);
    }
    // Reached only by a value outside the enumerators, which leaves x unchanged.
    return x;
}

}  // namespace corvanex
