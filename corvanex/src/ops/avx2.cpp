// Built with -mavx2. Each op's chain runs on all 32 bytes at lo; a byte mask keeps the bytes
// outside the range.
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

// Applies one of 256 byte operations to the range lo to hi - 1 of a block, 32 bytes at a time with
// AVX2. Each entry of kOps is an op_avx2 instance whose four steps are fixed at compile time from
// kBranchOps, and prim turns each step into vector code. AVX2 has no 8-bit shifts, so the helpers
// build them from 16-bit shifts, and they choose between bytes with blends. The unnamed namespace
// keeps these helpers apart from those of the same name built for other instruction sets.
inline V bcast(u8 v) {
    return _mm256_set1_epi8(static_cast<char>(v));
}
inline V bcast16(std::uint16_t v) {
    return _mm256_set1_epi16(static_cast<short>(v));
}

// Byte shifts by a constant, built from 16-bit shifts with the crossing bits masked off.
template <int K>
inline V shl8(V x) {
    // The mask clears the K low bits of each byte, where the 16-bit shift lets bits of the lower
    // neighbour in. For K = 2 it is 0xFC.
    return _mm256_and_si256(_mm256_slli_epi16(x, K), bcast(static_cast<u8>(0xFF << K)));
}
template <int K>
inline V shr8(V x) {
    return _mm256_and_si256(_mm256_srli_epi16(x, K), bcast(static_cast<u8>(0xFF >> K)));
}
template <int K>
inline V rotl(V x) {
    // For K = 1, 0x81 gives 0x02 from the left shift and 0x01 from the right, together 0x03.
    return _mm256_or_si256(shl8<K>(x), shr8<8 - K>(x));
}

// blendv picks by the top bit of each byte; this moves bit B of every byte there.
template <int B>
inline V bit_to_top(V x) {
    // Bits that cross from the neighbouring byte land below the top bit, which blendv ignores, so
    // no mask is needed.
    return _mm256_slli_epi16(x, 7 - B);
}

// The mask is needed twice over: the 16-bit shift brings in bits of the neighbouring byte, and the
// shuffle gives 0 for an index with its top bit set.
inline V nibble_lookup(V x, V lut_lo, V lut_hi) {
    const V mask = bcast(0x0F);
    return _mm256_or_si256(
        _mm256_shuffle_epi8(lut_lo, _mm256_and_si256(x, mask)),
        _mm256_shuffle_epi8(lut_hi, _mm256_and_si256(_mm256_srli_epi16(x, 4), mask)));
}

inline V popcount8(V x) {
    // The 16 entries stand twice because the shuffle looks up within each 16-byte half. For 0xB7
    // the nibbles give 3 + 3 = 6.
    const V lut = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2,
                                   2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const V mask = bcast(0x0F);
    return _mm256_add_epi8(
        _mm256_shuffle_epi8(lut, _mm256_and_si256(x, mask)),
        _mm256_shuffle_epi8(lut, _mm256_and_si256(_mm256_srli_epi16(x, 4), mask)));
}

inline V rev_bits(V x) {
    // Low nibble n goes to the top as rev4(n) << 4, high nibble to the bottom as rev4(n).
    const V to_hi = _mm256_setr_epi8(
        0x00, 0x80, 0x40, 0xC0, 0x20, 0xA0, 0x60, 0xE0, 0x10, 0x90, 0x50, static_cast<char>(0xD0),
        0x30, static_cast<char>(0xB0), 0x70, static_cast<char>(0xF0), 0x00, static_cast<char>(0x80),
        0x40, static_cast<char>(0xC0), 0x20, static_cast<char>(0xA0), 0x60, static_cast<char>(0xE0),
        0x10, static_cast<char>(0x90), 0x50, static_cast<char>(0xD0), 0x30, static_cast<char>(0xB0),
        0x70, static_cast<char>(0xF0));
    const V to_lo = _mm256_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD,
                                     0x3, 0xB, 0x7, 0xF, 0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                     0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF);
    // The two results share no bits, so an OR joins them: 0x1D gives 0xB0 from its low nibble and
    // 0x08 from its high one, 0xB8.
    return nibble_lookup(x, to_hi, to_lo);
}

inline V mul_self(V x) {
    // Low bytes: the low byte of lo*lo is exact in a 16-bit product. High bytes: (hi) * (hi << 8).
    const V lo = _mm256_and_si256(_mm256_mullo_epi16(x, x), bcast16(0x00FF));
    // The low byte of this product is zero, so it can be ORed with lo, and the 16-bit wrap leaves
    // the high byte's square modulo 256.
    const V hi = _mm256_mullo_epi16(_mm256_srli_epi16(x, 8), _mm256_and_si256(x, bcast16(0xFF00)));
    return _mm256_or_si256(lo, hi);
}

// Shifts by x & 3 as a shift by 1 and a shift by 2. Both selectors come from the original x, since
// y's low bits have already moved: 3 becomes 6, then 24.
inline V shl_low2(V x) {
    V y = _mm256_blendv_epi8(x, _mm256_add_epi8(x, x), bit_to_top<0>(x));
    return _mm256_blendv_epi8(y, shl8<2>(y), bit_to_top<1>(x));
}

inline V shr_low2(V x) {
    V y = _mm256_blendv_epi8(x, shr8<1>(x), bit_to_top<0>(x));
    return _mm256_blendv_epi8(y, shr8<2>(y), bit_to_top<1>(x));
}

// Rotates by x & 7 in steps of 1, 2 and 4: 0x85 has bits 0 and 2 set, so it becomes 0x0B and then
// 0xB0, a rotation by 5.
inline V rotl_self(V x) {
    V y = _mm256_blendv_epi8(x, rotl<1>(x), bit_to_top<0>(x));
    y = _mm256_blendv_epi8(y, rotl<2>(y), bit_to_top<1>(x));
    return _mm256_blendv_epi8(y, rotl<4>(y), bit_to_top<2>(x));
}

template <Prim P>
inline V prim(V x, V h) {
    if constexpr (P == Prim::none) return x;
    if constexpr (P == Prim::bnot) return _mm256_xor_si256(x, bcast(0xFF));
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

// 32 bytes of 0xFF then 32 zero bytes: 32 bytes read at 32 - n select the first n lanes.
alignas(64) constexpr u8 kRangeWindow[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Needs lo <= hi <= lo + 32. It loads and stores all 32 bytes at lo whatever the range, so the
// block must have writable slack behind it.
template <unsigned Op>
void op_avx2(u8* b, unsigned lo, unsigned hi) {
    constexpr OpSpec s = kBranchOps[Op];
    // Read before the store; hi lies outside the range, so every step sees the same value.
    const V h = bcast(b[hi]);
    const V x = _mm256_loadu_si256(reinterpret_cast<const V*>(b + lo));
    const V y =
        prim<s.steps[3]>(prim<s.steps[2]>(prim<s.steps[1]>(prim<s.steps[0]>(x, h), h), h), h);
    // For lo = 10 and hi = 15 the read starts at offset 27: five 0xFF bytes, then zeros. An empty
    // range reads only zeros and writes the old bytes back.
    const V in_range =
        _mm256_loadu_si256(reinterpret_cast<const V*>(kRangeWindow + 32 - (hi - lo)));
    _mm256_storeu_si256(reinterpret_cast<V*>(b + lo), _mm256_blendv_epi8(x, y, in_range));
}

// The position in the table is the op number, so op must be below 256; apply does not check it.
template <std::size_t... Op>
constexpr std::array<OpFn, 256> make_table(std::index_sequence<Op...>) {
    return {&op_avx2<Op>...};
}

constexpr std::array<OpFn, 256> kOps = make_table(std::make_index_sequence<256>{});

void apply(u8* b, unsigned op, unsigned lo, unsigned hi) {
    kOps[op](b, lo, hi);
}

}  // namespace

const OpTable kAvx2Kernel = {kOps.data(), apply};

}  // namespace corvanex::ops
