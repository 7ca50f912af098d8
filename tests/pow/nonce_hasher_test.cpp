/*
 * Checks NonceHasher and matrix_hash against Keccak states assembled lane by lane. Both XOR a
 * 32-byte input into lanes 0 to 3 of a fixed starting state, run one permutation and return the
 * first four lanes. NonceHasher splits the work: its constructor absorbs the pre-hash and
 * timestamp once, and finalize adds the nonce and permutes, so one prepared object serves many
 * nonces. The expected values use keccak_f1600 too, so the permutation itself is not tested here.
 */
#include "pow/hasher/nonce_hasher.hpp"

#include <gtest/gtest.h>

#include "pow/hasher/le_bytes.hpp"

namespace corvane::pow::hasher {
namespace {

// The starting states as published, typed separately from the code's tables.
constexpr KeccakState kNonceStart = {
    0x113cff0da1f6d83d, 0x29bf8855b7027e3c, 0x1e5f2e720efb44d2, 0x1ba5a4a3f59869a0,
    0x7b2fafca875e2d65, 0x4aef61d629dce246, 0x183a981ead415b10, 0x776bf60c789bc29c,
    0xf8ebf13388663140, 0x2e651c3c43285ff0, 0x0f96070540f14a0a, 0x44e367875b299152,
    0xec70f1a425b13715, 0xe6c85d8f82e9da89, 0xb21a601f85b4b223, 0x3485549064a36a46,
    0x0f06dd1c7a2f851a, 0xc1a2021d563bb142, 0xba1de5e4451668e4, 0xd102574105095f8d,
    0x89ca4e849bcecf4a, 0x48b09427a8742edb, 0xb1fcce9ce78b5272, 0x5d1129cf82afa5bc,
    0x02b97c786f824383,
};
// matrix_hash starts from a different state than NonceHasher, so equal inputs do not lead to equal
// permutation inputs.
constexpr KeccakState kMatrixStart = {
    0x3ad74c52b2248509, 0x79629b0e2f9f4216, 0x7a14ff4816c7f8ee, 0x11a75f4c80056498,
    0xe720e0df44eeceda, 0x72c7d82e14f34069, 0xc100ff2a938935ba, 0x5e219040250fc462,
    0x8039f9a60dcf6a48, 0xa0bcaa9f792a3d0c, 0xf431c05dd0a9a226, 0xd31f4cc354c18c3f,
    0x6c6b7d01a769cc3d, 0x2ec65bd3562493e4, 0x4ef74b3a99cdb044, 0x774c86835434f2b0,
    0x07e961b036bc9416, 0x7e8f1db17765cc07, 0xea8fdb80bac46d39, 0xb992f2d37b34ca58,
    0xc776c5048481b957, 0x47c39f675112c22e, 0x92bb399db5290c0a, 0x549ae0312f9fc615,
    0x1619327d10b9da35,
};

// Lays out a digest as both hashers do: four lanes of eight little-endian bytes, 32 in total.
Hash256 lanes_0_to_3(const KeccakState& s) {
    Hash256 h;
    for (int i = 0; i < 4; ++i) store_le64(h.bytes.data() + 8 * i, s[i]);
    return h;
}

// Bytes 1 to 32 are all distinct, so a swapped byte or lane shows up in a comparison.
Hash256 counting_hash() {
    Hash256 h;
    for (int i = 0; i < 32; ++i) h.bytes[i] = static_cast<std::uint8_t>(i + 1);
    return h;
}

TEST(NonceHasher, PreparedStateAbsorbsPreHashIntoLanes0To3AndTimestampIntoLane4) {
    const NonceHasher hasher(counting_hash(), 0xfedcba9876543210ULL);
    KeccakState expected = kNonceStart;
    expected[0] ^= 0x0807060504030201ULL;  // bytes 0..7, little-endian
    expected[1] ^= 0x100f0e0d0c0b0a09ULL;
    expected[2] ^= 0x1817161514131211ULL;
    expected[3] ^= 0x201f1e1d1c1b1a19ULL;
    expected[4] ^= 0xfedcba9876543210ULL;
    EXPECT_EQ(hasher.state(), expected);
}

TEST(NonceHasher, FinalizeXorsNonceIntoLane9OfACopy) {
    const NonceHasher hasher(counting_hash(), 1234);
    const KeccakState before = hasher.state();
    // The top bit alone and the all-ones value check that the upper half of the nonce reaches the
    // lane.
    for (std::uint64_t nonce : {0ULL, 1ULL, 0x8000000000000000ULL, ~0ULL}) {
        KeccakState s = before;
        s[9] ^= nonce;
        keccak_f1600(s);
        EXPECT_EQ(hasher.finalize(nonce), lanes_0_to_3(s)) << nonce;
        // A second call with the same nonce must not see anything left by the first.
        EXPECT_EQ(hasher.finalize(nonce), hasher.finalize(nonce));
    }
    // If finalize changed the prepared state, each result would depend on the nonces tried before
    // it.
    EXPECT_EQ(hasher.state(), before);
}

// The same bit entering lane 0 (pre-hash), lane 4 (timestamp) or lane 9 (nonce) gives three
// different results.
TEST(NonceHasher, PreHashTimestampAndNonceAreDistinctInputs) {
    Hash256 one_bit{};
    // Byte 0 is the low byte of lane 0, so this sets bit 0, the same bit that the integer 1 sets
    // in lanes 4 and 9 below.
    one_bit.bytes[0] = 1;
    const Hash256 via_pre_hash = NonceHasher(one_bit, 0).finalize(0);
    const Hash256 via_timestamp = NonceHasher(Hash256{}, 1).finalize(0);
    const Hash256 via_nonce = NonceHasher(Hash256{}, 0).finalize(1);
    EXPECT_NE(via_pre_hash, via_timestamp);
    EXPECT_NE(via_pre_hash, via_nonce);
    EXPECT_NE(via_timestamp, via_nonce);
}

TEST(MatrixHasher, XorsInputIntoLanes0To3OfItsStartingState) {
    // The zero input leaves the starting state as it is and so tests the constants alone; the
    // counting input adds lane and byte order.
    for (const Hash256& input : {Hash256{}, counting_hash()}) {
        KeccakState s = kMatrixStart;
        for (int i = 0; i < 4; ++i) s[i] ^= load_le64(input.bytes.data() + 8 * i);
        keccak_f1600(s);
        EXPECT_EQ(matrix_hash(input), lanes_0_to_3(s));
    }
}

}  // namespace
}  // namespace corvane::pow::hasher
