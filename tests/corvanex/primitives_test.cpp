// Each primitive against published test vectors.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fnv1a.hpp"
#include "hex_util.hpp"
#include "rc4.hpp"
#include "salsa20.hpp"
#include "sha256_digest.hpp"
#include "siphash.hpp"
#include "xxh64.hpp"

namespace corvanex {
namespace {

using testing::from_hex;
using testing::to_hex;

std::vector<std::uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<std::uint8_t>(k);
    return v;
}

TEST(Sha256, PublishedVectors) {
    struct Case {
        std::string msg;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        std::uint8_t out[32];
        sha256_digest(out, c.msg.data(), c.msg.size());
        EXPECT_EQ(to_hex(out, 32), c.digest) << '"' << c.msg << '"';
    }
}

TEST(Salsa20, KeystreamOfFirstKeyBit) {
    // 256-bit key 80 00 .. 00, nonce 0: the first keystream block.
    std::uint8_t key[32] = {0x80};
    const std::uint8_t nonce[8] = {};
    std::uint8_t ks[128];
    salsa20_keystream(ks, sizeof ks, key, nonce);
    EXPECT_EQ(to_hex(ks, 64),
              "e3be8fdd8beca2e3ea8ef9475b29a6e7003951e1097a5c38d23b7a5fad9f6844"
              "b22c97559e2723c7cbbd3fe4fc8d9a0744652a83e72a9c461876af4d7ef1a117");
    // A shorter request is a prefix of the longer stream.
    std::uint8_t head[70];
    salsa20_keystream(head, sizeof head, key, nonce);
    EXPECT_EQ(0, std::memcmp(head, ks, sizeof head));
}

TEST(Rc4, PublishedVectors) {
    struct Case {
        std::vector<std::uint8_t> key;
        std::vector<std::uint8_t> plain;
        const char* cipher;
    };
    const Case cases[] = {
        {bytes_of("Key"), bytes_of("Plaintext"), "bbf316e8d940af0ad3"},
        {bytes_of("Wiki"), bytes_of("pedia"), "1021bf0420"},
        {bytes_of("Secret"), bytes_of("Attack at dawn"), "45a01f645fc35b383552544b9bf5"},
        {from_hex("0102030405"), std::vector<std::uint8_t>(16), "b2396305f03dc027ccc3524a0a1118a8"},
    };
    for (const auto& c : cases) {
        for (auto xor_fn : {rc4_xor, rc4_xor_fast}) {
            Rc4State st;
            rc4_init(st, c.key.data(), c.key.size());
            auto data = c.plain;
            xor_fn(st, data.data(), data.size());
            EXPECT_EQ(to_hex(data.data(), data.size()), c.cipher);
        }
    }
}

TEST(Rc4, FastKeyScheduleMatchesPlain) {
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        std::vector<std::uint8_t> key(256);
        for (std::size_t k = 0; k < key.size(); ++k)
            key[k] = static_cast<std::uint8_t>(k * seed * 97 + seed);
        Rc4State plain, fast;
        std::memset(&fast, 0xAB, sizeof fast);
        rc4_init(plain, key.data(), key.size());
        rc4_init256_fast(fast, key.data());
        EXPECT_TRUE(plain == fast) << "seed " << seed;
    }
}

// The hand-scheduled pass against the plain one, from states whose i sits anywhere (the fast
// path works on windows that must not wrap) and over lengths that leave remainders.
TEST(Rc4, FastXorMatchesPlain) {
    const auto key = counting(256);
    Rc4State plain, fast;
    rc4_init(plain, key.data(), key.size());
    fast = plain;
    std::vector<std::uint8_t> a(1024), b(1024);
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = b[k] = static_cast<std::uint8_t>(k * 29);
    const std::size_t lengths[] = {256, 1, 7, 8, 9, 256, 250, 3, 513, 16, 256, 0, 255, 1000};
    for (std::size_t len : lengths) {
        rc4_xor(plain, a.data(), len);
        rc4_xor_fast(fast, b.data(), len);
        ASSERT_EQ(a, b) << "length " << len;
        ASSERT_TRUE(plain == fast) << "length " << len;
    }
}

// The pass that hashes its output, against a pass and a hash: from i = 0 (as the set-up calls
// it) and from an i where the windows do not line up with the block.
TEST(Rc4, XorWithHashMatchesXorThenHash) {
    for (const std::size_t skip : {0u, 5u}) {
        auto key = counting(256);
        key[1] = static_cast<std::uint8_t>(skip);
        Rc4State plain;
        rc4_init(plain, key.data(), key.size());
        std::uint8_t ignored[5] = {};
        rc4_xor(plain, ignored, skip);
        Rc4State fast = plain;
        std::uint8_t a[256], b[256];
        for (std::size_t k = 0; k < 256; ++k) a[k] = b[k] = static_cast<std::uint8_t>(k * 13 + 1);
        rc4_xor(plain, a, sizeof a);
        EXPECT_EQ(rc4_xor256_fnv1a64(fast, b), fnv1a64(a, sizeof a)) << "skip " << skip;
        EXPECT_EQ(0, std::memcmp(a, b, sizeof a)) << "skip " << skip;
        EXPECT_TRUE(plain == fast) << "skip " << skip;
    }
}

// The set-up's two passes side by side against one at a time: both at i = 0, and one not.
TEST(Rc4, XorWithHashPairMatchesOneAtATime) {
    for (const std::size_t skip : {0u, 5u}) {
        Rc4State want[2], got[2];
        std::uint8_t a[2][256], b[2][256];
        for (std::size_t n = 0; n < 2; ++n) {
            auto key = counting(256);
            key[0] = static_cast<std::uint8_t>(n + 7);
            rc4_init(want[n], key.data(), key.size());
            std::uint8_t ignored[5] = {};
            rc4_xor(want[n], ignored, n == 1 ? skip : 0);
            got[n] = want[n];
            for (std::size_t k = 0; k < 256; ++k)
                a[n][k] = b[n][k] = static_cast<std::uint8_t>(k * 13 + n);
        }
        Rc4State* st[2] = {&got[0], &got[1]};
        std::uint8_t* data[2] = {b[0], b[1]};
        std::uint64_t fnv[2];
        rc4_xor256_fnv1a64_pair(st, data, fnv);
        for (std::size_t n = 0; n < 2; ++n) {
            EXPECT_EQ(fnv[n], rc4_xor256_fnv1a64(want[n], a[n])) << "skip " << skip << " " << n;
            EXPECT_EQ(0, std::memcmp(a[n], b[n], 256)) << "skip " << skip << " " << n;
            EXPECT_TRUE(want[n] == got[n]) << "skip " << skip << " " << n;
        }
    }
}

// Several streams side by side against one pass and one hash each: streams at i = 0 (where the
// loop keeps them) and one that is not (which the routine must still handle), every count, and
// hash lengths with and without remainders.
TEST(Rc4, StreamsSideBySideMatchOneAtATime) {
    const std::size_t lengths[] = {0, 1, 8, 31, 128, 248, 249, 255, 256};
    for (std::size_t count = 1; count <= kMaxRc4Streams; ++count) {
        for (const bool misaligned : {false, true}) {
            Rc4State want[kMaxRc4Streams], got[kMaxRc4Streams];
            std::uint8_t data[kMaxRc4Streams][256];
            for (std::size_t k = 0; k < count; ++k) {
                auto key = counting(256);
                key[0] = static_cast<std::uint8_t>(k + 1);
                rc4_init(want[k], key.data(), key.size());
                if (misaligned && k + 1 == count) {
                    std::uint8_t skip[5] = {};
                    rc4_xor(want[k], skip, sizeof skip);
                }
                got[k] = want[k];
                for (std::size_t b = 0; b < 256; ++b)
                    data[k][b] = static_cast<std::uint8_t>(b * 7 + k);
            }
            for (int pass = 0; pass < 3; ++pass) {
                Rc4State* st[kMaxRc4Streams];
                const std::uint8_t* msg[kMaxRc4Streams];
                std::size_t len[kMaxRc4Streams];
                std::uint64_t fnv[kMaxRc4Streams];
                alignas(64) std::uint8_t ks[kMaxRc4Streams][256];
                for (std::size_t k = 0; k < count; ++k) {
                    st[k] = &got[k];
                    msg[k] = data[k];
                    len[k] = lengths[(k + 3 * pass) % std::size(lengths)];
                }
                rc4_keystreams_fnv1a64(st, ks, msg, len, fnv, count);
                for (std::size_t k = 0; k < count; ++k) {
                    SCOPED_TRACE(::testing::Message()
                                 << count << " streams, misaligned " << misaligned << ", pass "
                                 << pass << ", stream " << k);
                    std::uint8_t one[256] = {};
                    rc4_xor(want[k], one, sizeof one);
                    EXPECT_EQ(0, std::memcmp(one, ks[k], sizeof one));
                    EXPECT_EQ(fnv[k], fnv1a64(data[k], len[k]));
                    EXPECT_TRUE(want[k] == got[k]);
                }
            }
        }
    }
}

TEST(Rc4, KeystreamContinuesAcrossCalls) {
    const auto key = counting(256);
    Rc4State whole, split;
    rc4_init(whole, key.data(), key.size());
    rc4_init(split, key.data(), key.size());
    std::vector<std::uint8_t> a(700), b(700);
    rc4_xor(whole, a.data(), a.size());
    rc4_xor(split, b.data(), 256);
    rc4_xor(split, b.data() + 256, 1);
    rc4_xor(split, b.data() + 257, 443);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(whole == split);
}

TEST(Fnv1a64, PublishedVectors) {
    struct Case {
        std::string msg;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
    };
    for (const auto& c : cases) {
        const auto b = bytes_of(c.msg);
        EXPECT_EQ(fnv1a64(b.data(), b.size()), c.hash) << '"' << c.msg << '"';
    }
}

TEST(Xxh64, PublishedVectors) {
    EXPECT_EQ(xxh64(nullptr, 0, 0), 0xEF46DB3751D8E999ULL);
    const auto abc = bytes_of("abc");
    EXPECT_EQ(xxh64(abc.data(), abc.size(), 0), 0x44BC2CF5AD770999ULL);
}

TEST(SipHash24, ReferenceVectors) {
    // Key 00 01 .. 0f; messages 00 01 .. (len-1).
    const std::uint64_t k0 = 0x0706050403020100ULL;
    const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
    struct Case {
        std::size_t len;
        std::uint64_t hash;
    };
    const Case cases[] = {{0, 0x726fdb47dd0e0e31ULL}, {15, 0xa129ca6149be45e5ULL}};
    for (const auto& c : cases) {
        const auto msg = counting(c.len);
        EXPECT_EQ(siphash24(k0, k1, msg.data(), msg.size()), c.hash) << "length " << c.len;
    }
}

// Every length the loop can ask for (0 .. 255), against libsodium's SipHash-2-4.
TEST(SipHash24, MatchesLibsodiumOnEveryPrefixLength) {
    ASSERT_GE(sodium_init(), 0);
    std::vector<std::uint8_t> msg(256);
    for (std::size_t k = 0; k < msg.size(); ++k) msg[k] = static_cast<std::uint8_t>(k * 131 + 7);
    const std::uint64_t k0 = 0x0123456789abcdefULL, k1 = 0xfedcba9876543210ULL;
    std::uint8_t key[16];
    for (int b = 0; b < 8; ++b) {
        key[b] = static_cast<std::uint8_t>(k0 >> (8 * b));
        key[8 + b] = static_cast<std::uint8_t>(k1 >> (8 * b));
    }
    for (std::size_t len = 0; len < 256; ++len) {
        std::uint8_t out[8];
        crypto_shorthash_siphash24(out, msg.data(), len, key);
        std::uint64_t want = 0;
        for (int b = 7; b >= 0; --b) want = want << 8 | out[b];
        ASSERT_EQ(siphash24(k0, k1, msg.data(), len), want) << "length " << len;
    }
}

}  // namespace
}  // namespace corvanex
