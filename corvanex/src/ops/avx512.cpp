// Built with -mavx512f -mavx512bw -mavx512vl. 32-byte registers (no 512-bit frequency cost),
// masked loads and stores for the range, byte masks and three-input logic for the primitives.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <utility>

#include "branch_table.hpp"
#include "x86_kernels.hpp"

namespace corvanex::ops {
namespace {

using u8 = std::uint8_t;
using V = __m256i;

// Applies one of 256 byte operations to the range lo to hi - 1 of a block, using AVX-512
// instructions on 32-byte registers. The op number selects an op_avx512 instance from kOps, whose
// four steps come from kBranchOps at compile time and run through prim. Where a shift count
// differs from byte to byte, the helpers work on the even and odd bytes of each 16-bit lane
// separately and blend the halves with kOddBytes. The range is a bit mask on the load and the
// store, so no byte outside it is written.
inline V bcast(u8 v) {
    return _mm256_set1_epi8(static_cast<char>(v));
}
inline V bcast16(std::uint16_t v) {
    return _mm256_set1_epi16(static_cast<short>(v));
}

// Bit i stands for byte i, so the set bits are the high byte of each 16-bit lane.
constexpr __mmask32 kOddBytes = 0xAAAAAAAAu;

// (m & a) | (~m & b), bit by bit.
inline V select(V m, V a, V b) {
    // The constant is the truth table indexed by the bits of m, a and b: its upper half, 1100,
    // repeats a, and its lower half, 1010, repeats b.
    return _mm256_ternarylogic_epi32(m, a, b, 0xCA);
}

template <int K>
inline V rotl(V x) {
    // One select does the work of two masks and an OR: the top 8 - K bits of each byte come from
    // the left shift and the low K from the right, which drops the bits that crossed from a
    // neighbour.
    return select(bcast(static_cast<u8>(0xFF << K)), _mm256_slli_epi16(x, K),
                  _mm256_srli_epi16(x, 8 - K));
}

template <int K>
inline V shr8(V x) {
    return _mm256_and_si256(_mm256_srli_epi16(x, K), bcast(static_cast<u8>(0xFF >> K)));
}

template <int K>
inline V shl8(V x) {
    return _mm256_and_si256(_mm256_slli_epi16(x, K), bcast(static_cast<u8>(0xFF << K)));
}

inline V popcount8(V x) {
    // Counts of the nibble values 0 to 15, given once for each 16-byte half because the shuffle
    // does not cross halves.
    const V lut = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2,
                                   2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const V mask = bcast(0x0F);
    return _mm256_add_epi8(
        _mm256_shuffle_epi8(lut, _mm256_and_si256(x, mask)),
        _mm256_shuffle_epi8(lut, _mm256_and_si256(_mm256_srli_epi16(x, 4), mask)));
}

// Each nibble is reversed by lookup and moved to the other end: 0x1D gives 0xB0 | 0x08 = 0xB8.
inline V rev_bits(V x) {
    const V to_hi = _mm256_setr_epi8(
        0x00, static_cast<char>(0x80), 0x40, static_cast<char>(0xC0), 0x20, static_cast<char>(0xA0),
        0x60, static_cast<char>(0xE0), 0x10, static_cast<char>(0x90), 0x50, static_cast<char>(0xD0),
        0x30, static_cast<char>(0xB0), 0x70, static_cast<char>(0xF0), 0x00, static_cast<char>(0x80),
        0x40, static_cast<char>(0xC0), 0x20, static_cast<char>(0xA0), 0x60, static_cast<char>(0xE0),
        0x10, static_cast<char>(0x90), 0x50, static_cast<char>(0xD0), 0x30, static_cast<char>(0xB0),
        0x70, static_cast<char>(0xF0));
    const V to_lo = _mm256_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD,
                                     0x3, 0xB, 0x7, 0xF, 0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                     0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF);
    const V mask = bcast(0x0F);
    return _mm256_or_si256(
        _mm256_shuffle_epi8(to_hi, _mm256_and_si256(x, mask)),
        _mm256_shuffle_epi8(to_lo, _mm256_and_si256(_mm256_srli_epi16(x, 4), mask)));
}

// The high byte of lo is wrong but needs no mask, as the blend takes only its low byte. The lane
// 0x0305 gives 0x19 from lo and 0x09 from hi, so 0x0919.
inline V mul_self(V x) {
    const V lo = _mm256_mullo_epi16(x, x);
    const V hi = _mm256_mullo_epi16(_mm256_srli_epi16(x, 8), _mm256_and_si256(x, bcast16(0xFF00)));
    return _mm256_mask_blend_epi8(kOddBytes, lo, hi);
}

inline V shl_low2(V x) {
    // 16-bit variable shifts, one for the even and one for the odd bytes of each lane.
    const V n = _mm256_and_si256(x, bcast(3));
    // The count is the whole 16-bit lane, so the odd byte's count must be cleared, or a nonzero
    // one would shift everything out. The odd byte of x may stay, because it moves away from the
    // even one.
    const V even = _mm256_sllv_epi16(x, _mm256_and_si256(n, bcast16(0x00FF)));
    // Here the even byte of x is cleared first, since its bits would move up into the odd byte.
    // The lane 0x0203 gives 0x18 for the even byte and 0x08 for the odd.
    const V odd = _mm256_sllv_epi16(_mm256_and_si256(x, bcast16(0xFF00)), _mm256_srli_epi16(n, 8));
    return _mm256_mask_blend_epi8(kOddBytes, even, odd);
}

inline V shr_low2(V x) {
    const V n = _mm256_and_si256(x, bcast(3));
    // The mirror of shl_low2: bits now move down, so the even byte needs its upper neighbour
    // cleared, while the odd one can keep its lower neighbour.
    const V even = _mm256_srlv_epi16(_mm256_and_si256(x, bcast16(0x00FF)),
                                     _mm256_and_si256(n, bcast16(0x00FF)));
    const V odd = _mm256_srlv_epi16(x, _mm256_srli_epi16(n, 8));
    return _mm256_mask_blend_epi8(kOddBytes, even, odd);
}

inline V rotl_self(V x) {
    // Each byte doubled into a 16-bit lane and shifted left: the high byte is the rotation.
    const V n = _mm256_and_si256(x, bcast(7));
    const V lo_bytes = _mm256_and_si256(x, bcast16(0x00FF));
    const V hi_bytes = _mm256_and_si256(x, bcast16(0xFF00));
    // 0x85 doubled is 0x8585; shifted left by 5 it becomes 0xB0A0, whose high byte 0xB0 is the
    // rotation.
    const V even = _mm256_sllv_epi16(_mm256_or_si256(lo_bytes, _mm256_slli_epi16(lo_bytes, 8)),
                                     _mm256_and_si256(n, bcast16(0x00FF)));
    const V odd = _mm256_sllv_epi16(_mm256_or_si256(hi_bytes, _mm256_srli_epi16(hi_bytes, 8)),
                                    _mm256_srli_epi16(n, 8));
    // The even results also end in the high byte of their lanes, so they are moved down before the
    // blend.
    return _mm256_mask_blend_epi8(kOddBytes, _mm256_srli_epi16(even, 8), odd);
}

template <Prim P>
inline V prim(V x, V h) {
    if constexpr (P == Prim::none) return x;
    // 0x55 is the truth table of NOT on the third operand, so no register of 0xFF is needed.
    if constexpr (P == Prim::bnot) return _mm256_ternarylogic_epi32(x, x, x, 0x55);
    if constexpr (P == Prim::xor_hi) return _mm256_xor_si256(x, h);
    if constexpr (P == Prim::and_hi) return _mm256_and_si256(x, h);
    if constexpr (P == Prim::add_self) return _mm256_add_epi8(x, x);
    if constexpr (P == Prim::mul_self) return mul_self(x);
    if constexpr (P == Prim::sub_xor97) return _mm256_sub_epi8(x, _mm256_xor_si256(x, bcast(97)));
    if constexpr (P == Prim::shl_low2) return shl_low2(x);
    if constexpr (P == Prim::shr_low2) return shr_low2(x);
    if constexpr (P == Prim::rotl_self) return rotl_self(x);
    if constexpr (P == Prim::rotl1) return rotl<1>(x);
    if constexpr (P == Prim::rotl2) return rotl<2>(x);
    if constexpr (P == Prim::rotl3) return rotl<3>(x);
    if constexpr (P == Prim::rotl4) return rotl<4>(x);
    if constexpr (P == Prim::rotl5) return rotl<5>(x);
    if constexpr (P == Prim::rotl6) return rotl<6>(x);
    if constexpr (P == Prim::xor_popcnt) return _mm256_xor_si256(x, popcount8(x));
    if constexpr (P == Prim::xor_rotl2) return _mm256_xor_si256(x, rotl<2>(x));
    if constexpr (P == Prim::xor_rotl4) return _mm256_xor_si256(x, rotl<4>(x));
    if constexpr (P == Prim::rev_bits) return rev_bits(x);
}

// Needs lo <= hi <= lo + 32. Outside the range only b[hi] is read, so the store needs no slack
// behind the block.
template <unsigned Op>
void op_avx512(u8* b, unsigned lo, unsigned hi) {
    constexpr OpSpec s = kBranchOps[Op];
    // For lo = 10 and hi = 15 this is 0x1F. The 64-bit shift makes a length of 32 valid and gives
    // all ones; an empty range gives 0 and stores nothing.
    const __mmask32 range = static_cast<__mmask32>((std::uint64_t{1} << (hi - lo)) - 1);
    const V h = bcast(b[hi]);
    // Bytes outside the range load as zero; the chain still runs on them, and the masked store
    // drops the results.
    const V x = _mm256_maskz_loadu_epi8(range, b + lo);
    const V y =
        prim<s.steps[3]>(prim<s.steps[2]>(prim<s.steps[1]>(prim<s.steps[0]>(x, h), h), h), h);
    _mm256_mask_storeu_epi8(b + lo, range, y);
}

template <std::size_t... Op>
constexpr std::array<OpFn, 256> make_table(std::index_sequence<Op...>) {
    return {&op_avx512<Op>...};
}

// Built at compile time, with op n at position n; lookups are not bounds-checked, so op must stay
// below 256.
constexpr std::array<OpFn, 256> kOps = make_table(std::make_index_sequence<256>{});

void apply(u8* b, unsigned op, unsigned lo, unsigned hi) {
    kOps[op](b, lo, hi);
}

}  // namespace

// Offers the same functions in two ways: the table itself, and apply, which indexes it on each
// call.
const OpTable kAvx512Kernel = {kOps.data(), apply};

}  // namespace corvanex::ops
