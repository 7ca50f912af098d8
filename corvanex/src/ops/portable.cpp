/*
 * Runs each op's chain as table lookups joined by the steps that read h. Each op gets its own
 * template instance, so its program is a compile-time constant and the loop carries no tests of
 * it. kOps gathers the 256 instances, and apply indexes them at run time.
 */
#include "portable.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "branch_table.hpp"
#include "chain_tables.hpp"

namespace corvanex::ops {
namespace {

using u8 = std::uint8_t;

using chain_tables::kTables;
using chain_tables::Program;

template <std::int16_t Lut>
inline u8 lookup(u8 x) {
    if constexpr (Lut < 0) {
        return x;
    } else {
        return kTables.luts[Lut][x];
    }
}

template <unsigned Op>
void op_portable(u8* b, unsigned lo, unsigned hi) {
    constexpr Program pr = kTables.programs[Op];
    // Read once before the loop: i stops short of hi, so b[hi] never changes.
    const u8 h = b[hi];
    for (unsigned i = lo; i < hi; ++i) {
        u8 x = lookup<pr.lut[0]>(b[i]);
        if constexpr (pr.h_steps >= 1) x = lookup<pr.lut[1]>(apply_prim(pr.hstep[0], x, h));
        if constexpr (pr.h_steps >= 2) x = lookup<pr.lut[2]>(apply_prim(pr.hstep[1], x, h));
        b[i] = x;
    }
}

template <std::size_t... Op>
constexpr std::array<OpFn, 256> make_table(std::index_sequence<Op...>) {
    return {&op_portable<Op>...};
}

constexpr std::array<OpFn, 256> kOps = make_table(std::make_index_sequence<256>{});

void apply(u8* b, unsigned op, unsigned lo, unsigned hi) {
    kOps[op](b, lo, hi);
}

}  // namespace

const OpTable kPortableKernel = {kOps.data(), apply};

}  // namespace corvanex::ops
