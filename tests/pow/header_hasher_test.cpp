// Keyed BLAKE2b as libsodium provides it, checked against RFC 7693's published results, and the
// header hasher's fixed key, digest size and integer encodings.

#include "pow/hasher/header_hasher.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "common/hex.hpp"

namespace corvane::pow::hasher {
namespace {

// One-shot BLAKE2b. An empty key selects the unkeyed variant, passed as a null pointer with length
// 0, and out_len selects the digest size, which is itself an input to the hash and not a
// truncation.
std::vector<std::uint8_t> blake2b(std::size_t out_len, const std::vector<std::uint8_t>& key,
                                  const std::vector<std::uint8_t>& in) {
    std::vector<std::uint8_t> out(out_len);
    EXPECT_EQ(crypto_generichash(out.data(), out.size(), in.data(), in.size(),
                                 key.empty() ? nullptr : key.data(), key.size()),
              0);
    return out;
}

std::string hex(const std::vector<std::uint8_t>& v) {
    return to_hex(v.data(), v.size());
}

TEST(Blake2b, Rfc7693AppendixAUnkeyedAbc) {
    EXPECT_EQ(hex(blake2b(64, {}, {'a', 'b', 'c'})),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

// RFC 7693 Appendix E: keyed and unkeyed digests of 20, 32, 48 and 64 bytes over inputs of
// several lengths, folded into one BLAKE2b-256.
TEST(Blake2b, Rfc7693AppendixESelfTest) {
    // A Fibonacci-like generator modulo 2^32 that emits the top byte of each sum. For length 3 and
    // seed 3, a starts at 0x9c07e307 and b at 1; the sums 0x9c07e308, 0x9c07e309 and 0x380fc611
    // give the bytes 9c 9c 38.
    const auto seq = [](std::size_t len, std::uint32_t seed) {
        std::vector<std::uint8_t> out(len);
        std::uint32_t a = 0xDEAD4BAD * seed, b = 1;
        for (auto& byte : out) {
            const std::uint32_t t = a + b;
            a = b;
            b = t;
            byte = static_cast<std::uint8_t>(t >> 24);
        }
        return out;
    };
    crypto_generichash_state grand;
    ASSERT_EQ(crypto_generichash_init(&grand, nullptr, 0, 32), 0);
    // Four digest sizes, six input lengths and two variants fold 48 digests into the running hash.
    // The order of the loops, and plain before keyed, is part of the expected result.
    for (std::size_t out_len : {20, 32, 48, 64}) {
        for (std::size_t in_len : {0, 3, 128, 129, 255, 1024}) {
            const auto in = seq(in_len, static_cast<std::uint32_t>(in_len));
            const auto plain = blake2b(out_len, {}, in);
            crypto_generichash_update(&grand, plain.data(), plain.size());
            // The key is as long as the digest and is seeded with that length, while the input is
            // seeded with its own.
            const auto keyed =
                blake2b(out_len, seq(out_len, static_cast<std::uint32_t>(out_len)), in);
            crypto_generichash_update(&grand, keyed.data(), keyed.size());
        }
    }
    std::vector<std::uint8_t> result(32);
    crypto_generichash_final(&grand, result.data(), result.size());
    EXPECT_EQ(hex(result), "c23a7800d98123bd10f506c61e29da5603d763b8bbad2e737f5e765a7bccd475");
}

TEST(HeaderHasher, IsBlake2b256KeyedWithTheNetworkKey) {
    const std::vector<std::uint8_t> key = {'O', 'c', 'f', 'k', 'q', 'K', 'g', 'm', 'v'};
    std::vector<std::uint8_t> msg;
    // Byte values restart at 0 after 255. At 300 bytes the message spans three 128-byte BLAKE2b
    // blocks.
    for (int i = 0; i < 300; ++i) msg.push_back(static_cast<std::uint8_t>(i));

    HeaderHasher empty;
    EXPECT_EQ(empty.finalize().to_hex(), hex(blake2b(32, key, {})));

    // Pieces of any size give the digest of their concatenation.
    HeaderHasher pieces;
    // 1 + 200 + 99 = 300 bytes; the second piece runs across the first block boundary, and the
    // third crosses the one at 256.
    pieces.write(msg.data(), 1);
    pieces.write(msg.data() + 1, 200);
    pieces.write(msg.data() + 201, 99);
    EXPECT_EQ(pieces.finalize().to_hex(), hex(blake2b(32, key, msg)));
}

// Both hashers use the same key, so equal digests mean equal streams: 2 + 4 + 8 = 14 bytes, with
// no padding or length between the integers.
TEST(HeaderHasher, IntegersAreWrittenLittleEndian) {
    HeaderHasher ints;
    ints.write_u16(0x0102);
    ints.write_u32(0x03040506);
    ints.write_u64(0x0708090a0b0c0d0eULL);
    HeaderHasher bytes;
    const std::uint8_t expected[] = {0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x0e,
                                     0x0d, 0x0c, 0x0b, 0x0a, 0x09, 0x08, 0x07};
    bytes.write(expected, sizeof expected);
    EXPECT_EQ(ints.finalize(), bytes.finalize());
}

}  // namespace
}  // namespace corvane::pow::hasher
