#include "pow/matrix.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pow/matrix_generation.hpp"
#include "pow/xoshiro256pp.hpp"

namespace corvane::pow {
namespace {

PowMatrix filled(std::uint16_t value) {
    PowMatrix m;
    m.m.fill(value);
    return m;
}

Hash256 all_bytes(std::uint8_t b) {
    Hash256 h;
    h.bytes.fill(b);
    return h;
}

void set(PowMatrix& m, int r, int c, std::uint16_t v) {
    m.m[r * 64 + c] = v;
}

// ---------------------------------------------------------------- matrix step

TEST(ApplyMatrix, ZeroInputGivesZero) {
    EXPECT_EQ(apply_matrix(filled(15), Hash256{}), Hash256{});
}

TEST(ApplyMatrix, LargestSumsFitSixteenBits) {
    // 64 x 15 x 15 = 14,400; 14,400 >> 10 = 14 in both nibbles: 0xEE ^ 0xFF.
    EXPECT_EQ(apply_matrix(filled(15), all_bytes(0xff)), all_bytes(0x11));
}

// Input bytes 0xF0: the high nibble of each byte (15) is v[2k], the low one (0) is v[2k+1].
// Rows 2i and 2i+1 make output byte i, row 2i giving its high nibble.
TEST(ApplyMatrix, PinsNibbleOrderAndRowPlacement) {
    PowMatrix m;
    for (int c = 0; c < 64; c += 2) set(m, 0, c, 15);   // s1 = 32 * 225 = 7200 -> 7
    for (int c = 0; c < 32; c += 2) set(m, 1, c, 15);   // s2 = 16 * 225 = 3600 -> 3
    for (int c = 0; c < 40; c += 2) set(m, 62, c, 15);  // 20 * 225 = 4500 -> 4
    for (int c = 0; c < 56; c += 2) set(m, 63, c, 15);  // 28 * 225 = 6300 -> 6
    for (int c = 1; c < 64; c += 2) set(m, 10, c, 15);  // odd columns meet only zero nibbles

    Hash256 expected = all_bytes(0xf0);
    expected.bytes[0] = 0x73 ^ 0xf0;
    expected.bytes[31] = 0x46 ^ 0xf0;
    EXPECT_EQ(apply_matrix(m, all_bytes(0xf0)), expected);
}

TEST(ApplyMatrix, SingleEntriesBelowThe1024ThresholdVanish) {
    PowMatrix m;
    set(m, 0, 0, 15);
    Hash256 in{};
    in.bytes[0] = 0xf0;  // 225 < 1024
    EXPECT_EQ(apply_matrix(m, in), in);
}

// ---------------------------------------------------------------- rank

TEST(MatrixRank, CraftedMatrices) {
    PowMatrix identity;
    for (int i = 0; i < 64; ++i) set(identity, i, i, 1);

    PowMatrix upper;  // triangular with zeros on the left of each row: full rank
    for (int r = 0; r < 64; ++r) {
        for (int c = r; c < 64; ++c) set(upper, r, c, static_cast<std::uint16_t>(1 + (r + c) % 15));
    }

    PowMatrix sum_row = identity;  // row 63 = row 0 + row 1
    set(sum_row, 63, 63, 0);
    set(sum_row, 63, 0, 1);
    set(sum_row, 63, 1, 1);

    PowMatrix zero_column = identity;  // column 5 all zero, which no later pivot can repair
    set(zero_column, 5, 5, 0);
    set(zero_column, 5, 6, 1);

    PowMatrix scaled = upper;  // row 40 = 2 x row 41 (with entries kept below 16)
    for (int c = 0; c < 64; ++c) set(scaled, 41, c, c >= 41 ? 7 : 0);
    for (int c = 0; c < 64; ++c) set(scaled, 40, c, c >= 41 ? 14 : 0);

    PowMatrix half = filled(0);  // rank 32: rows in pairs of equal rows
    for (int r = 0; r < 64; ++r) set(half, r, r / 2 * 2, 3);

    struct Case {
        const char* name;
        const PowMatrix* m;
        int rank;
    };
    const PowMatrix zeros = filled(0);
    const PowMatrix fifteens = filled(15);
    const Case cases[] = {
        {"identity", &identity, 64}, {"triangular", &upper, 64}, {"zeros", &zeros, 0},
        {"all 15", &fifteens, 1},    {"row sum", &sum_row, 63},  {"zero column", &zero_column, 63},
        {"scaled row", &scaled, 63}, {"pairs", &half, 32},
    };
    for (const auto& c : cases) EXPECT_EQ(PowMatrix::rank(*c.m), c.rank) << c.name;
}

// ---------------------------------------------------------------- generation

TEST(Xoshiro256pp, ReferenceOutputs) {
    Xoshiro256pp rng({1, 2, 3, 4});
    const std::uint64_t expected[] = {41943041,
                                      58720359,
                                      3588806011781223,
                                      3591011842654386,
                                      9228616714210784205ULL,
                                      9973669472204895162ULL};
    for (std::uint64_t e : expected) EXPECT_EQ(rng.next(), e);
}

// Replays a fixed list of draws, then continues with a real generator.
struct ScriptedDraws {
    std::vector<std::uint64_t> script;
    Xoshiro256pp tail{{1, 2, 3, 4}};
    std::size_t used = 0;
    std::uint64_t next() {
        const std::uint64_t v = used < script.size() ? script[used] : tail.next();
        ++used;
        return v;
    }
};

TEST(MatrixGeneration, FillsFourDrawsARowLowNibbleFirst) {
    ScriptedDraws draws{{0xfedcba9876543210ULL, 0x0123456789abcdefULL, 0, ~0ULL}};
    PowMatrix m;
    fill_matrix(m, draws);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(m.at(0, c), c);
        EXPECT_EQ(m.at(0, 16 + c), 15 - c);
        EXPECT_EQ(m.at(0, 32 + c), 0);
        EXPECT_EQ(m.at(0, 48 + c), 15);
    }
    EXPECT_EQ(draws.used, 256u);
}

// The first draw repeats row 0 in row 1, so it is singular and must be discarded; generation
// goes on with draw 256 of the same sequence, not with a reseeded generator.
TEST(MatrixGeneration, RankDeficientDrawsAreDiscardedAndTheSequenceContinues) {
    Xoshiro256pp source({0x1111, 0x2222, 0x3333, 0x4444});
    std::vector<std::uint64_t> script;
    for (int i = 0; i < 256; ++i) script.push_back(source.next());
    for (int i = 0; i < 4; ++i) script[4 + i] = script[i];

    ScriptedDraws singular_first{script};
    PowMatrix first;
    {
        ScriptedDraws replay{script};
        fill_matrix(first, replay);
    }
    ASSERT_LT(PowMatrix::rank(first), 64);

    ScriptedDraws expected_tail{{}};
    PowMatrix second;
    fill_matrix(second, expected_tail);  // draws 256..511 are the tail generator's first 256
    ASSERT_EQ(PowMatrix::rank(second), 64);

    EXPECT_EQ(generate_full_rank(singular_first).m, second.m);
    EXPECT_EQ(singular_first.used, 512u);

    // Twice rejected: the third matrix is taken.
    std::vector<std::uint64_t> twice(512, 0);
    ScriptedDraws zeros_twice{twice};
    ScriptedDraws after{{}};
    PowMatrix third;
    fill_matrix(third, after);
    EXPECT_EQ(generate_full_rank(zeros_twice).m, third.m);
    EXPECT_EQ(zeros_twice.used, 768u);
}

TEST(MatrixGeneration, SeedsXoshiroWithThePreHashAsLittleEndianWords) {
    Hash256 pre;
    for (int i = 0; i < 32; ++i) pre.bytes[i] = static_cast<std::uint8_t>(0xa0 + i);
    Xoshiro256pp rng({0xa7a6a5a4a3a2a1a0ULL, 0xafaeadacabaaa9a8ULL, 0xb7b6b5b4b3b2b1b0ULL,
                      0xbfbebdbcbbbab9b8ULL});
    const PowMatrix generated = PowMatrix::generate(pre);
    EXPECT_EQ(generated.m, generate_full_rank(rng).m);
    EXPECT_EQ(PowMatrix::rank(generated), 64);
    EXPECT_EQ(PowMatrix::generate(pre).m, generated.m);  // deterministic
    for (auto v : generated.m) ASSERT_LE(v, 15);
}

}  // namespace
}  // namespace corvane::pow
