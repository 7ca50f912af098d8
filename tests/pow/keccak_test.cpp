// Keccak-f[1600] checked against FIPS 202 by building SHA3-256 on it.

#include "pow/hasher/keccak.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "common/hex.hpp"

namespace corvane::pow::hasher {
namespace {

// SHA3-256: rate 136 bytes, domain padding 0x06 ... 0x80.
std::string sha3_256_hex(const std::vector<std::uint8_t>& msg) {
    constexpr std::size_t kRate = 136;
    // The state must start at zero. Message blocks are XORed into the first 17 of its 25 lanes;
    // the other 8 change only through the permutation.
    KeccakState s{};
    std::vector<std::uint8_t> padded = msg;
    // Padding adds at least one byte: a 136-byte message gets a whole second block.
    padded.push_back(0x06);
    while (padded.size() % kRate != 0) padded.push_back(0);
    // ORed rather than appended, because both markers may share a byte: after 135 message bytes
    // the last one becomes 0x86.
    padded.back() |= 0x80;
    for (std::size_t off = 0; off < padded.size(); off += kRate) {
        for (std::size_t i = 0; i < kRate; ++i) {
            // Lanes are filled low byte first, so byte 9 of a block lands in lane 1 shifted by 8.
            s[i / 8] ^= static_cast<std::uint64_t>(padded[off + i]) << (8 * (i % 8));
        }
        keccak_f1600(s);
    }
    std::uint8_t out[32];
    // The digest is the first four lanes; 32 bytes fit within the rate, so no further permutation
    // is needed.
    for (int i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(s[i / 8] >> (8 * (i % 8)));
    return to_hex(out, 32);
}

std::vector<std::uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(Keccak, Sha3_256PublishedVectors) {
    struct Case {
        std::vector<std::uint8_t> msg;
        const char* digest;
    };
    // The last two messages need several blocks: 200 bytes take 2 and a million take 7353.
    const Case cases[] = {
        {{}, "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
        {bytes_of("abc"), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        {bytes_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "41c0dba2a9d6240849100376a8235e2c82e1b9998a999e21db32dd97496d3376"},
        {std::vector<std::uint8_t>(200, 0xa3),
         "79f38adec5c20307a98ef76e8324afbfd46cfd81b22e3973c65fa1bd9de31787"},
        {std::vector<std::uint8_t>(1000000, 'a'),
         "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha3_256_hex(c.msg), c.digest) << "message of " << c.msg.size() << " bytes";
    }
}

// Every padding position around one and two rate blocks, against OpenSSL's SHA3-256.
TEST(Keccak, Sha3_256MatchesOpenSslForEveryLengthUpTo300) {
    std::vector<std::uint8_t> msg;
    // The message grows by one byte at the end of each pass, so its size equals len here. The
    // range covers the padding edges at 135, 136, 271 and 272 bytes.
    for (std::size_t len = 0; len <= 300; ++len) {
        std::uint8_t md[32];
        unsigned md_len = 0;
        ASSERT_EQ(EVP_Digest(msg.data(), msg.size(), md, &md_len, EVP_sha3_256(), nullptr), 1);
        ASSERT_EQ(sha3_256_hex(msg), to_hex(md, md_len)) << "length " << len;
        msg.push_back(static_cast<std::uint8_t>(len * 131 + 7));
    }
}

}  // namespace
}  // namespace corvane::pow::hasher
