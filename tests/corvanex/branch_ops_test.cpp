#include "branch_ops.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "branch_table.hpp"
#include "random_state.hpp"
#include "rc4.hpp"
#include "xxh64.hpp"

namespace corvanex {
namespace {

using testing::random_state;

TEST(BranchPrimitives, EdgeValues) {
    struct Case {
        Prim p;
        std::uint8_t x;
        std::uint8_t h;
        std::uint8_t want;
    };
    const Case cases[] = {
        {Prim::rotl_self, 0x80, 0, 0x80},  {Prim::rotl_self, 0x81, 0, 0x03},
        {Prim::sub_xor97, 0x00, 0, 0x9F},  {Prim::sub_xor97, 0x61, 0, 0x61},
        {Prim::shl_low2, 0x03, 0, 0x18},   {Prim::shr_low2, 0xFF, 0, 0x1F},
        {Prim::xor_popcnt, 0xFF, 0, 0xF7}, {Prim::mul_self, 0x10, 0, 0x00},
        {Prim::mul_self, 0x0F, 0, 0xE1},   {Prim::rev_bits, 0x01, 0, 0x80},
        {Prim::rev_bits, 0x12, 0, 0x48},   {Prim::rotl3, 0x81, 0, 0x0C},
        {Prim::xor_rotl2, 0x81, 0, 0x87},  {Prim::xor_rotl4, 0x12, 0, 0x33},
        {Prim::and_hi, 0xFF, 0x00, 0x00},  {Prim::xor_hi, 0x5A, 0x00, 0x5A},
        {Prim::xor_hi, 0x5A, 0xF0, 0xAA},  {Prim::bnot, 0x5A, 0, 0xA5},
        {Prim::add_self, 0x81, 0, 0x02},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apply_prim(c.p, c.x, c.h), c.want)
            << "primitive " << int(c.p) << " of " << int(c.x) << " with h " << int(c.h);
    }
}

TEST(BranchOps, Op1WorkedExample) {
    // shl_low2 0x5A -> 0x68, rotl1 -> 0xD0, and_hi 0xF0 -> 0xD0, add_self -> 0xA0.
    LoopState st = random_state(1);
    st.mix_block[40] = 0x5A;
    st.mix_block[41] = 0xF0;
    apply_branch_op(st, 1, 40, 41);
    EXPECT_EQ(st.mix_block[40], 0xA0);
    EXPECT_EQ(st.mix_block[41], 0xF0);
}

TEST(BranchOps, TableReadsHInTheStatedNumberOfOps) {
    int reading = 0;
    for (const auto& spec : kBranchOps) reading += spec.reads_h();
    EXPECT_EQ(reading, 101);
    EXPECT_EQ(kBranchOps[153].count, 1);
    for (unsigned x = 0; x < 256; ++x)
        EXPECT_EQ(branch_chain(153, x, 0), ((x << 4) | (x >> 4)) & 0xFF);
}

TEST(BranchOps, OpsWithAConstantResult) {
    struct Case {
        unsigned op;
        std::uint8_t value;
    };
    const Case cases[] = {{51, 0},  {53, 0},  {55, 0},    {145, 0},
                          {188, 0}, {249, 0}, {86, 0xFF}, {183, 0x41}};
    for (const auto& c : cases) {
        for (unsigned h : {0x00u, 0x5Au, 0xFFu}) {
            for (unsigned x = 0; x < 256; ++x) {
                ASSERT_EQ(branch_chain(c.op, x, h), c.value) << "op " << c.op << " x " << x;
            }
        }
        LoopState st = random_state(c.op);
        apply_branch_op(st, c.op, 100, 132);
        for (unsigned k = 100; k < 132; ++k) ASSERT_EQ(st.mix_block[k], c.value) << "op " << c.op;
    }
}

// Every op touches its range only (op 0 also hi), in place, byte by byte from the table.
TEST(BranchOps, EveryOpTransformsExactlyItsRange) {
    struct Range {
        unsigned lo, hi;
    };
    const Range ranges[] = {{0, 32}, {223, 255}, {17, 18}, {200, 213}, {254, 255}};
    for (unsigned op = 0; op < 253; ++op) {
        for (const auto& r : ranges) {
            const LoopState before = random_state(op * 31 + r.lo);
            LoopState st = before;
            apply_branch_op(st, op, r.lo, r.hi);
            const std::uint8_t h = before.mix_block[r.hi];
            for (unsigned k = 0; k < 256; ++k) {
                std::uint8_t want = before.mix_block[k];
                if (k >= r.lo && k < r.hi) want = branch_chain(op, want, h);
                if (op == 0 && k == r.hi) continue;  // checked by the op 0 cases
                if (op == 0 && k == r.lo && (r.hi - r.lo) % 2 == 1) continue;
                ASSERT_EQ(st.mix_block[k], want) << "op " << op << " byte " << k;
            }
            EXPECT_EQ(st.cur_hash, before.cur_hash);
            EXPECT_EQ(st.acc_hash, before.acc_hash);
        }
    }
}

TEST(BranchOps, EmptyRangeChangesNothingButRekeys) {
    for (unsigned op = 0; op < 256; ++op) {
        for (unsigned at : {0u, 77u, 255u}) {
            const LoopState before = random_state(op + 1000 * at);
            LoopState st = before;
            apply_branch_op(st, op, at, at);
            EXPECT_EQ(0, std::memcmp(st.mix_block, before.mix_block, 256)) << "op " << op;
            EXPECT_EQ(st.cur_hash, before.cur_hash) << "op " << op;
            EXPECT_EQ(st.acc_hash, before.acc_hash) << "op " << op;
            Rc4State want = before.rc4;
            if (op >= 254) rc4_init(want, before.mix_block, 256);
            EXPECT_TRUE(st.rc4 == want) << "op " << op;
        }
    }
}

TEST(BranchOps, RekeyUsesTheBlockBeforeTheChain) {
    for (unsigned op : {254u, 255u}) {
        const LoopState before = random_state(op);
        LoopState st = before;
        apply_branch_op(st, op, 3, 35);
        Rc4State want;
        rc4_init(want, before.mix_block, 256);
        EXPECT_TRUE(st.rc4 == want) << "op " << op;
        EXPECT_EQ(st.mix_block[3], branch_chain(op, before.mix_block[3], 0));
    }
}

TEST(BranchOps, Op0SwapReverse) {
    struct Case {
        unsigned lo, hi;
    };
    for (const Case c : {Case{10, 11}, Case{10, 12}, Case{10, 13}, Case{0, 32}, Case{222, 255}}) {
        const LoopState before = random_state(c.lo * 7 + c.hi);
        LoopState st = before;
        apply_branch_op(st, 0, c.lo, c.hi);
        const std::uint8_t chain_lo = branch_chain(0, before.mix_block[c.lo], 0);
        const std::uint8_t old_hi = before.mix_block[c.hi];
        if ((c.hi - c.lo) % 2 == 1) {
            EXPECT_EQ(st.mix_block[c.lo], rev_bits8(old_hi)) << c.lo << ".." << c.hi;
            EXPECT_EQ(st.mix_block[c.hi], rev_bits8(chain_lo)) << c.lo << ".." << c.hi;
        } else {
            EXPECT_EQ(st.mix_block[c.lo], chain_lo) << c.lo << ".." << c.hi;
            EXPECT_EQ(st.mix_block[c.hi], old_hi) << c.lo << ".." << c.hi;
        }
        for (unsigned k = c.lo + 1; k < c.hi; ++k)
            EXPECT_EQ(st.mix_block[k], branch_chain(0, before.mix_block[k], 0));
    }
}

TEST(BranchOps, Op253UpdatesTheHashesAfterEveryByte) {
    const LoopState before = random_state(253);
    LoopState st = before;
    const unsigned lo = 60, hi = 63;
    apply_branch_op(st, 253, lo, hi);

    std::uint8_t b[256];
    std::memcpy(b, before.mix_block, 256);
    std::uint64_t cur = before.cur_hash, acc = before.acc_hash;
    for (unsigned i = lo; i < hi; ++i) {
        b[i] = branch_chain(253, b[i], b[hi]);
        acc += cur;
        cur = xxh64(b, hi,
                    0);  // the prefix holds the bytes transformed so far, the rest as they were
    }
    EXPECT_EQ(0, std::memcmp(st.mix_block, b, 256));
    EXPECT_EQ(st.cur_hash, cur);
    EXPECT_EQ(st.acc_hash, acc);
}

}  // namespace
}  // namespace corvanex
