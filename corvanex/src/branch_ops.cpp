/*
 * Applies one table-driven operation to a range of the block in the loop state. An op without
 * extra work runs through a table of 256 functions, one instantiated per op, while the others
 * replace that loop or put a step before it.
 */
#include "branch_ops.hpp"

#include <cstddef>
#include <utility>

#include "branch_table.hpp"
#include "xxh64.hpp"

namespace corvanex {
namespace {

using u8 = std::uint8_t;

// One op's chain with its steps fixed at compile time, so the per-byte loop is straight code.
template <unsigned Op>
void plain_op(u8* b, unsigned lo, unsigned hi) {
    constexpr OpSpec spec = kBranchOps[Op];
    // b[hi] lies just outside the loop's range, so one read serves every byte.
    const u8 h = b[hi];
    for (unsigned i = lo; i < hi; ++i) {
        u8 x = b[i];
        x = apply_prim(spec.steps[0], x, h);
        x = apply_prim(spec.steps[1], x, h);
        x = apply_prim(spec.steps[2], x, h);
        x = apply_prim(spec.steps[3], x, h);
        b[i] = x;
    }
}

using PlainFn = void (*)(u8*, unsigned, unsigned);

template <std::size_t... Op>
constexpr std::array<PlainFn, 256> make_plain_table(std::index_sequence<Op...>) {
    return {&plain_op<Op>...};
}

constexpr std::array<PlainFn, 256> kPlainOps = make_plain_table(std::make_index_sequence<256>{});

}  // namespace

void apply_branch_op(LoopState& st, unsigned op, unsigned lo, unsigned hi) {
    u8* const b = st.mix_block;
    switch (kBranchOps[op].extra) {
        case OpExtra::none:
            kPlainOps[op](b, lo, hi);
            return;
        case OpExtra::swap_reverse:
            for (unsigned i = lo; i < hi; ++i) {
                b[i] = branch_chain(op, b[i], 0);  // op 0 does not read h
                // The swap runs once per byte, after b[i] is written. At i == lo the freshly
                // transformed byte therefore moves, bit-reversed, to b[hi], and later steps swap
                // again.
                const u8 old_lo = b[lo];
                const u8 old_hi = b[hi];
                b[lo] = rev_bits8(old_hi);
                b[hi] = rev_bits8(old_lo);
            }
            return;
        case OpExtra::hash_update: {
            const u8 h = b[hi];
            for (unsigned i = lo; i < hi; ++i) {
                b[i] = branch_chain(op, b[i], h);
                st.acc_hash += st.cur_hash;
                // Hashes b[0 .. hi) with the bytes up to i already transformed, so the per-byte
                // order affects the result.
                st.cur_hash = xxh64(b, hi, 0);
            }
            return;
        }
        case OpExtra::rekey:
            // The key is the block before the transform, so this must come first. It happens even
            // when lo == hi and no byte changes.
            rc4_init(st.rc4, b, kBlockSize);
            kPlainOps[op](b, lo, hi);
            return;
    }
}

}  // namespace corvanex
