// The portable SHA-256 and the single-message path against the FIPS 180-4 examples and OpenSSL.

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "sha256/openssl.hpp"
#include "sha256/portable.hpp"
#include "sha256/sha256.hpp"

namespace corvanex::sha256 {
namespace {

// Reads exactly digest_size bytes and gives a string, so comparisons with the expected literals go
// by content and failures print readably.
std::string hex(const std::uint8_t* d) {
    return corvane::to_hex(d, digest_size);
}

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The same seed gives the same bytes on every run, so a failing length can be reproduced.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

struct Vector {
    const char* name;
    std::vector<std::uint8_t> msg;
    const char* digest;
};

// The 448-bit text is 56 bytes, the shortest length whose padding needs a second block. The
// 896-bit one is 112 bytes and with its 9 bytes of padding still fits in two.
std::vector<Vector> fips_vectors() {
    return {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         bytes(
             "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmn"
             "opqrlmnopqrsmnopqrstnopqrstu"),
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"million a", std::vector<std::uint8_t>(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

TEST(Sha256Portable, FipsVectors) {
    for (const Vector& v : fips_vectors()) {
        SCOPED_TRACE(v.name);
        std::uint8_t out[digest_size];
        hash_portable(v.msg.data(), v.msg.size(), out);
        EXPECT_EQ(hex(out), v.digest) << "one-shot";

        // Feeding the message in pieces of every awkward size gives the same digest.
        for (std::size_t piece : {1, 3, 55, 63, 64, 65, 1000}) {
            Hasher h;
            // The last piece is cut to what remains: 56 bytes in pieces of 55 go in as 55 and 1.
            // For the empty message the loop never runs, so finish() must work without any
            // update().
            for (std::size_t at = 0; at < v.msg.size(); at += piece)
                h.update(v.msg.data() + at, std::min(piece, v.msg.size() - at));
            h.finish(out);
            EXPECT_EQ(hex(out), v.digest) << "pieces of " << piece;
        }

        hash_openssl(v.msg.data(), v.msg.size(), out);
        EXPECT_EQ(hex(out), v.digest) << "openssl";
        hash_one(v.msg.data(), v.msg.size(), out);
        EXPECT_EQ(hex(out), v.digest) << "hash_one";
    }
}

// Every length across the padding boundaries of the first few blocks, split at random points.
TEST(Sha256Portable, MatchesOpenSslAtEveryShortLength) {
    const auto data = random_bytes(400, 1);
    std::mt19937 rng(2);
    // Includes both ends, so lengths 0 and 400 are tested too.
    for (std::size_t len = 0; len <= data.size(); ++len) {
        SCOPED_TRACE(len);
        std::uint8_t want[digest_size], got[digest_size];
        SHA256(data.data(), len, want);
        hash_portable(data.data(), len, got);
        EXPECT_EQ(hex(got), hex(want));

        Hasher h;
        std::size_t at = 0;
        while (at < len) {
            // Draws 0 to 129 bytes, so some updates are empty and others span two whole blocks. An
            // empty one makes no progress, and the loop simply draws again.
            const std::size_t n = std::min<std::size_t>(rng() % 130, len - at);
            h.update(data.data() + at, n);
            at += n;
        }
        h.finish(got);
        EXPECT_EQ(hex(got), hex(want)) << "incremental";
    }
}

TEST(Sha256Portable, HasherStartsOverAfterFinish) {
    Hasher h;
    std::uint8_t out[digest_size];
    // The temporary vector lives until the end of the full statement, so its bytes are still there
    // for both chained calls. The 7 bytes must leave no trace in the next digest, neither in the
    // state nor in the message length.
    h.update(bytes("garbage").data(), 7).finish(out);
    h.update(bytes("abc").data(), 3).finish(out);
    EXPECT_EQ(hex(out), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The library block function must continue from a state reached elsewhere, as the multi-buffer
// code needs when it hands over a lane's last message.
TEST(Sha256Portable, OpenSslBlocksContinueAnyState) {
    const auto data = random_bytes(64 * 50, 3);
    std::uint32_t a[8], b[8];
    std::copy(initial_state, initial_state + 8, a);
    // Each run needs its own copy, because the block functions update the state in place.
    std::copy(initial_state, initial_state + 8, b);
    compress_portable(a, data.data(), 50);
    compress_portable(b, data.data(), 17);
    // Takes over after 17 blocks, at byte 1088, and does the other 33 of the 50. No padding is
    // involved: the raw states are compared, not finished digests.
    compress_openssl(b, data.data() + 17 * 64, 33);
    EXPECT_TRUE(std::equal(a, a + 8, b));
}

}  // namespace
}  // namespace corvanex::sha256
