/*
 * Computes SHA-256 one block at a time, with every block folded into the eight state words by
 * `compress_block`. The one-shot and incremental paths differ in where the last partial block
 * comes from: the message itself, or the bytes `Hasher` has buffered. Both then pad it, compress
 * the one or two resulting blocks and store the state as the digest.
 */
#include "sha256/portable.hpp"

#include <cstring>

#include "sha256/padding.hpp"

namespace corvanex::sha256 {
namespace {

// `n` must be 1 to 31, since a shift by 32 is undefined.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}
constexpr std::uint32_t big_sigma0(std::uint32_t x) {
    return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22);
}
constexpr std::uint32_t big_sigma1(std::uint32_t x) {
    return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25);
}
constexpr std::uint32_t small_sigma0(std::uint32_t x) {
    return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3);
}
constexpr std::uint32_t small_sigma1(std::uint32_t x) {
    return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10);
}
constexpr std::uint32_t ch(std::uint32_t e, std::uint32_t f, std::uint32_t g) {
    return (e & f) ^ (~e & g);
}
constexpr std::uint32_t maj(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return (a & b) ^ (a & c) ^ (b & c);
}

// Built byte by byte, so neither alignment nor host byte order matters: 01 02 03 04 gives
// 0x01020304.
inline std::uint32_t load_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

void compress_block(std::uint32_t state[8], const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = load_be32(block + 4 * t);
    for (int t = 16; t < 64; ++t)
        w[t] = small_sigma1(w[t - 2]) + w[t - 7] + small_sigma0(w[t - 15]) + w[t - 16];

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
        const std::uint32_t t1 = h + big_sigma1(e) + ch(e, f, g) + round_constants[t] + w[t];
        const std::uint32_t t2 = big_sigma0(a) + maj(a, b, c);
        // The order matters: each variable takes its neighbour's old value, so `h` moves first,
        // and `e` must read `d` before `d` is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}  // namespace

void compress_portable(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t nblocks) {
    for (std::size_t i = 0; i < nblocks; ++i) compress_block(state, blocks + i * block_size);
}

void Hasher::reset() {
    std::memcpy(state_, initial_state, sizeof state_);
    buffered_ = 0;
    total_ = 0;
}

Hasher& Hasher::update(const std::uint8_t* data, std::size_t len) {
    total_ += len;
    if (buffered_ != 0) {
        // With 50 bytes buffered and 100 passed in, 14 complete the block, one whole block is
        // compressed straight from `data`, and 22 bytes stay buffered.
        const std::size_t take = len < block_size - buffered_ ? len : block_size - buffered_;
        std::memcpy(buffer_ + buffered_, data, take);
        buffered_ += take;
        data += take;
        len -= take;
        if (buffered_ < block_size) return *this;
        compress_block(state_, buffer_);
        buffered_ = 0;
    }
    const std::size_t whole = len / block_size;
    compress_portable(state_, data, whole);
    data += whole * block_size;
    len -= whole * block_size;
    // Fewer than 64 bytes remain, so `buffered_` stays below `block_size` between calls and equals
    // `total_ % block_size`, the number of bytes `pad_tail` takes from `buffer_` in `finish`.
    if (len != 0) std::memcpy(buffer_, data, len);
    buffered_ = len;
    return *this;
}

void Hasher::finish(std::uint8_t out[digest_size]) {
    std::uint8_t last[2 * block_size];
    const std::size_t blocks = pad_tail(buffer_, total_, last);
    compress_portable(state_, last, blocks);
    store_digest(state_, out);
    reset();
}

void hash_portable(const std::uint8_t* msg, std::size_t len, std::uint8_t out[digest_size]) {
    std::uint32_t state[8];
    std::memcpy(state, initial_state, sizeof state);
    // An empty message has no whole blocks and gets its single block from `pad_tail` alone, which
    // then copies nothing from `msg`.
    const std::size_t whole = len / block_size;
    compress_portable(state, msg, whole);
    std::uint8_t last[2 * block_size];
    const std::size_t blocks = pad_tail(msg + whole * block_size, len, last);
    compress_portable(state, last, blocks);
    store_digest(state, out);
}

}  // namespace corvanex::sha256
