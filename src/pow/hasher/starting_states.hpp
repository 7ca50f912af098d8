/*
 * Holds the two 25-lane constants that the nonce hasher and the matrix hash copy before XORing in
 * their input and permuting once. The results depend on these lanes and on their order, so an edit
 * here changes the proof-of-work values.
 */
#pragma once
// The fixed Keccak starting states of the two proof-of-work hashers.

#include "pow/hasher/keccak.hpp"

namespace corvane::pow::hasher {

// Lanes 0..3 receive the pre-hash, lane 4 the timestamp and lane 9 the nonce; the others enter the
// permutation as listed.
inline constexpr KeccakState kNonceHasherStart = {
    0x113cff0da1f6d83dULL, 0x29bf8855b7027e3cULL, 0x1e5f2e720efb44d2ULL, 0x1ba5a4a3f59869a0ULL,
    0x7b2fafca875e2d65ULL, 0x4aef61d629dce246ULL, 0x183a981ead415b10ULL, 0x776bf60c789bc29cULL,
    0xf8ebf13388663140ULL, 0x2e651c3c43285ff0ULL, 0x0f96070540f14a0aULL, 0x44e367875b299152ULL,
    0xec70f1a425b13715ULL, 0xe6c85d8f82e9da89ULL, 0xb21a601f85b4b223ULL, 0x3485549064a36a46ULL,
    0x0f06dd1c7a2f851aULL, 0xc1a2021d563bb142ULL, 0xba1de5e4451668e4ULL, 0xd102574105095f8dULL,
    0x89ca4e849bcecf4aULL, 0x48b09427a8742edbULL, 0xb1fcce9ce78b5272ULL, 0x5d1129cf82afa5bcULL,
    0x02b97c786f824383ULL,
};

// Input reaches lanes 0..3 only, so lanes 4..24 enter the permutation unchanged.
inline constexpr KeccakState kMatrixHasherStart = {
    0x3ad74c52b2248509ULL, 0x79629b0e2f9f4216ULL, 0x7a14ff4816c7f8eeULL, 0x11a75f4c80056498ULL,
    0xe720e0df44eecedaULL, 0x72c7d82e14f34069ULL, 0xc100ff2a938935baULL, 0x5e219040250fc462ULL,
    0x8039f9a60dcf6a48ULL, 0xa0bcaa9f792a3d0cULL, 0xf431c05dd0a9a226ULL, 0xd31f4cc354c18c3fULL,
    0x6c6b7d01a769cc3dULL, 0x2ec65bd3562493e4ULL, 0x4ef74b3a99cdb044ULL, 0x774c86835434f2b0ULL,
    0x07e961b036bc9416ULL, 0x7e8f1db17765cc07ULL, 0xea8fdb80bac46d39ULL, 0xb992f2d37b34ca58ULL,
    0xc776c5048481b957ULL, 0x47c39f675112c22eULL, 0x92bb399db5290c0aULL, 0x549ae0312f9fc615ULL,
    0x1619327d10b9da35ULL,
};

}  // namespace corvane::pow::hasher
