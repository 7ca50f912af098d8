// Built with -mavx512f -mavx512bw -mavx512vl -mavx512vbmi. One function runs every op: the op
// picks its byte tables and h-steps as data, and each table lookup is two two-register byte
// permutes and a blend on the top bit. The loop calls it through `apply`, always the same target,
// and its code is a few hundred bytes that stay in the instruction cache beside the other
// stages' code; the tables are data, whose addresses are known as soon as the op is. The 256
// entries of `ops` are stubs that name the op's program.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <utility>

#include "chain_tables.hpp"
#include "x86_kernels.hpp"

namespace corvanex::ops {
namespace {

using u8 = std::uint8_t;
using chain_tables::kTables;

struct alignas(64) Identity {
    u8 bytes[256];
};
constexpr Identity make_identity() {
    Identity t{};
    for (unsigned x = 0; x < 256; ++x) t.bytes[x] = static_cast<u8>(x);
    return t;
}
constexpr Identity kIdentity = make_identity();

// An op as data: three tables (the identity where the chain has no steps) and between them two
// h-steps x = (x & (h | keep)) ^ (h & take): xor_hi keeps 0xFF and takes 0xFF, and_hi keeps 0
// and takes 0, no step keeps 0xFF and takes 0.
struct LutProgram {
    const u8* lut[3];
    u8 keep[2];
    u8 take[2];
};

constexpr LutProgram make_program(unsigned op) {
    const auto& pr = kTables.programs[op];
    LutProgram p{{kIdentity.bytes, kIdentity.bytes, kIdentity.bytes}, {0xFF, 0xFF}, {0, 0}};
    for (int k = 0; k < 3; ++k)
        if (pr.lut[k] >= 0) p.lut[k] = kTables.luts[static_cast<std::size_t>(pr.lut[k])].data();
    for (int k = 0; k < pr.h_steps; ++k) {
        const bool is_xor = pr.hstep[k] == Prim::xor_hi;
        p.keep[k] = is_xor ? 0xFF : 0;
        p.take[k] = is_xor ? 0xFF : 0;
    }
    return p;
}

template <std::size_t... Op>
constexpr std::array<LutProgram, 256> make_programs(std::index_sequence<Op...>) {
    return {make_program(Op)...};
}

constexpr std::array<LutProgram, 256> kPrograms = make_programs(std::make_index_sequence<256>{});

inline __m512i lookup(__m512i x, const u8* t) {
    const __m512i lo = _mm512_permutex2var_epi8(_mm512_load_si512(t), x, _mm512_load_si512(t + 64));
    const __m512i hi =
        _mm512_permutex2var_epi8(_mm512_load_si512(t + 128), x, _mm512_load_si512(t + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lo, hi);
}

inline __m512i h_step(__m512i x, __m512i h, u8 keep, u8 take) {
    const __m512i and_with = _mm512_or_si512(h, _mm512_set1_epi8(static_cast<char>(keep)));
    const __m512i xor_with = _mm512_and_si512(h, _mm512_set1_epi8(static_cast<char>(take)));
    return _mm512_xor_si512(_mm512_and_si512(x, and_with), xor_with);
}

// The low 32 bytes (the intrinsic casts warn of an uninitialised operand with this compiler).
inline __m256i low_half(__m512i v) {
    using W = long long __attribute__((vector_size(64)));
    const W w = reinterpret_cast<W>(v);
    return reinterpret_cast<__m256i>(__builtin_shufflevector(w, w, 0, 1, 2, 3));
}

__attribute__((noinline)) void run_program(u8* b, unsigned lo, unsigned hi, const LutProgram& p) {
    const __m512i h = _mm512_set1_epi8(static_cast<char>(b[hi]));
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + lo));
    __m512i y = lookup(_mm512_castsi256_si512(x), p.lut[0]);
    y = lookup(h_step(y, h, p.keep[0], p.take[0]), p.lut[1]);
    y = lookup(h_step(y, h, p.keep[1], p.take[1]), p.lut[2]);
    const __mmask32 range = static_cast<__mmask32>((std::uint64_t{1} << (hi - lo)) - 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + lo),
                        _mm256_mask_blend_epi8(range, x, low_half(y)));
}

template <unsigned Op>
void op_vbmi(u8* b, unsigned lo, unsigned hi) {
    run_program(b, lo, hi, kPrograms[Op]);
}

template <std::size_t... Op>
constexpr std::array<OpFn, 256> make_table(std::index_sequence<Op...>) {
    return {&op_vbmi<Op>...};
}

constexpr std::array<OpFn, 256> kOps = make_table(std::make_index_sequence<256>{});

void apply(u8* b, unsigned op, unsigned lo, unsigned hi) {
    run_program(b, lo, hi, kPrograms[op]);
}

}  // namespace

const OpTable kAvx512VbmiKernel = {kOps.data(), apply};

}  // namespace corvanex::ops
