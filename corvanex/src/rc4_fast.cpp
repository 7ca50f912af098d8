// RC4 passes scheduled by hand for x86-64. The compiler's code for the byte loop spends about
// twice the instructions per byte; here j stays in a byte register (no masking), the
// permutation is addressed with constant offsets, and eight keystream bytes gather in one
// register before a single 8-byte store.
#include <cstring>

#include "fnv1a.hpp"
#include "rc4.hpp"
#include "rc4_window.hpp"

namespace corvanex {

#if defined(__x86_64__)

namespace {

// FNV-1a 64 of eight more bytes.
inline std::uint64_t fnv1a64_8(std::uint64_t h, const std::uint8_t* d) {
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) h = (h ^ d[b]) * kFnv1a64Prime;
    return h;
}

}  // namespace

void rc4_xor_fast(Rc4State& st, std::uint8_t* data, std::size_t len) {
    std::uint32_t* const s = st.s;
    unsigned i = st.i;
    std::uint64_t j = st.j;
    std::size_t k = 0;
    while (k < len) {
        const unsigned first = (i + 1) & 255;
        if (len - k >= 8 && first <= 248) {  // eight positions that do not wrap
            const std::uint64_t ks = rc4_window8_after_j(s, s + first, j);
            std::uint64_t d;
            std::memcpy(&d, data + k, 8);
            d ^= ks;
            std::memcpy(data + k, &d, 8);
            i = (i + 8) & 255;
            k += 8;
        } else {
            data[k++] ^= rc4_step(s, i, j);
        }
    }
    st.i = static_cast<std::uint8_t>(i);
    st.j = static_cast<std::uint8_t>(j);
}

std::uint64_t rc4_xor256_fnv1a64(Rc4State& st, std::uint8_t data[256]) {
    std::uint32_t* const s = st.s;
    unsigned i = st.i;
    std::uint64_t j = st.j;
    std::uint64_t h = kFnv1a64Offset;
    std::size_t k = 0;
    while (k < 256) {
        const unsigned first = (i + 1) & 255;
        if (256 - k >= 8 && first <= 248) {
            std::uint64_t d;
            std::memcpy(&d, data + k, 8);
            d ^= rc4_window8_after_j(s, s + first, j);
            std::memcpy(data + k, &d, 8);
#pragma GCC unroll 8
            for (int b = 0; b < 8; ++b) h = (h ^ ((d >> (8 * b)) & 0xFF)) * kFnv1a64Prime;
            i = (i + 8) & 255;
            k += 8;
        } else {
            data[k] ^= rc4_step(s, i, j);
            h = (h ^ data[k++]) * kFnv1a64Prime;
        }
    }
    st.i = static_cast<std::uint8_t>(i);
    st.j = static_cast<std::uint8_t>(j);
    return h;
}

// One key-schedule step at offset m from p = s + k and q = key + k. The load of s[k] is indexed
// by the zero in z, computed from j four steps earlier (then z takes this step's j): it may run
// ahead of the last three swaps only. Free to run ahead of every swap, it passes stores whose
// address is not known yet and, whenever one of them hits s[k], the core discards the work after
// it; so bound, the schedule takes about half the time.
#define CORVANEX_RC4_KSA_STEP(m, z)  \
    "movl 4*" #m "(%[p],%[" #z       \
    "],4), %%eax\n\t"                \
    "addb %%al, %%bl\n\t"            \
    "addb " #m                       \
    "(%[q]), %%bl\n\t"               \
    "movl (%[s],%%rbx,4), %%ecx\n\t" \
    "movl %%ecx, 4*" #m              \
    "(%[p])\n\t"                     \
    "movl %%eax, (%[s],%%rbx,4)\n\t" \
    "movq %%rbx, %[" #z              \
    "]\n\t"                          \
    "andq $0, %[" #z "]\n\t"

void rc4_init256_fast(Rc4State& st, const std::uint8_t key[256]) {
    std::uint32_t* const s = st.s;
    for (unsigned k = 0; k < 256; ++k) s[k] = k;
    std::uint64_t j = 0;
    std::uint64_t z0 = 0, z1 = 0, z2 = 0, z3 = 0;
    for (unsigned k = 0; k < 256; k += 8) {
        asm volatile(CORVANEX_RC4_KSA_STEP(0, z0) CORVANEX_RC4_KSA_STEP(1, z1)
                         CORVANEX_RC4_KSA_STEP(2, z2) CORVANEX_RC4_KSA_STEP(3, z3)
                             CORVANEX_RC4_KSA_STEP(4, z0) CORVANEX_RC4_KSA_STEP(5, z1)
                                 CORVANEX_RC4_KSA_STEP(6, z2) CORVANEX_RC4_KSA_STEP(7, z3)
                     : "+b"(j), [z0] "+r"(z0), [z1] "+r"(z1), [z2] "+r"(z2), [z3] "+r"(z3)
                     : [p] "r"(s + k), [q] "r"(key + k), [s] "r"(s)
                     : "rax", "rcx", "cc", "memory");
    }
    st.i = 0;
    st.j = 0;
}

#undef CORVANEX_RC4_KSA_STEP

namespace {

// rc4_keystream_fnv1a64 for a pass from i = 0 with at most 128 bytes hashed, as the loop makes
// it: the loads of s[i] lag j by four steps, which takes 187 instead of 220 ns with no hash.
// With longer hashes the hash's chain, slowed beside these loads, becomes the longer one. Kept
// out of line: inlined, its registers push the other form's hash into memory, and that form then
// takes 290 instead of 255 ns with a 255-byte hash.
__attribute__((noinline)) std::uint64_t keystream_fnv1a64_lagged(Rc4State& st, std::uint8_t ks[256],
                                                                 const std::uint8_t* data,
                                                                 std::size_t len) {
    std::uint32_t* const s = st.s;
    std::uint64_t j = st.j;
    std::uint64_t h = kFnv1a64Offset;
    Rc4Lag lag;
    const std::size_t blocks = len / 8;
    for (std::size_t w = 0; w < 31; ++w) {
        if (w < blocks) h = fnv1a64_8(h, data + 8 * w);
        const std::uint64_t x = rc4_window8_lagged(s, s + 1 + 8 * w, j, lag);
        std::memcpy(ks + 8 * w, &x, 8);
    }
    unsigned i = 248;
    for (unsigned k = 248; k < 256; ++k) ks[k] = rc4_step(s, i, j);
    for (std::size_t k = 8 * blocks; k < len; ++k) h = (h ^ data[k]) * kFnv1a64Prime;
    st.i = 0;
    st.j = static_cast<std::uint8_t>(j);
    return h;
}

}  // namespace

std::uint64_t rc4_keystream_fnv1a64(Rc4State& st, std::uint8_t ks[256], const std::uint8_t* data,
                                    std::size_t len) {
    if (st.i == 0 && len <= 128) return keystream_fnv1a64_lagged(st, ks, data, len);
    // The FNV chain waits on its multiplications (about 4 cycles a byte) and RC4 on its loads
    // and stores (about as long for 8 bytes as the chain for 8): eight bytes of each per round,
    // with fixed trip counts so that no loop exit is mispredicted, let both run at once.
    std::uint32_t* const s = st.s;
    unsigned i = st.i;
    std::uint64_t j = st.j;
    std::uint64_t h = kFnv1a64Offset;
    std::size_t hashed = 0;
    std::size_t k = 0;
    while (k < 256) {
        const unsigned first = (i + 1) & 255;
        if (256 - k >= 8 && first <= 248) {
            const std::uint64_t w = rc4_window8_after_j(s, s + first, j);
            std::memcpy(ks + k, &w, 8);
            i = (i + 8) & 255;
            k += 8;
            if (hashed + 8 <= len) {
#pragma GCC unroll 8
                for (int b = 0; b < 8; ++b) h = (h ^ data[hashed + b]) * kFnv1a64Prime;
                hashed += 8;
            }
        } else {
            ks[k++] = rc4_step(s, i, j);
        }
    }
    for (; hashed < len; ++hashed) h = (h ^ data[hashed]) * kFnv1a64Prime;
    st.i = static_cast<std::uint8_t>(i);
    st.j = static_cast<std::uint8_t>(j);
    return h;
}

namespace {

// Two streams of rc4_keystreams_fnv1a64, both at i = 0: eight bytes of each hash, then eight
// bytes of both streams, then the last eight bytes, where i wraps, one at a time. With the hashes
// after the window instead, the pair with 128-byte prefixes takes about 7 % longer.
void keystreams_fnv1a64_pair(Rc4State* const st[], std::uint8_t (*ks)[256],
                             const std::uint8_t* const data[], const std::size_t len[],
                             std::uint64_t fnv[]) {
    std::uint32_t* const s0 = st[0]->s;
    std::uint32_t* const s1 = st[1]->s;
    std::uint64_t j0 = st[0]->j;
    std::uint64_t j1 = st[1]->j;
    const std::uint8_t* const d0 = data[0];
    const std::uint8_t* const d1 = data[1];
    // The windows whose eight bytes of each hash go with them.
    const std::size_t hash0 = len[0] / 8;
    const std::size_t hash1 = len[1] / 8;
    std::uint64_t h0 = kFnv1a64Offset;
    std::uint64_t h1 = kFnv1a64Offset;
    for (std::size_t w = 0; w < 31; ++w) {
        if (w < hash0) h0 = fnv1a64_8(h0, d0 + 8 * w);
        if (w < hash1) h1 = fnv1a64_8(h1, d1 + 8 * w);
        std::uint64_t k0, k1;
        rc4_window8_pair(s0, s1, 8 * w, j0, j1, k0, k1);
        std::memcpy(ks[0] + 8 * w, &k0, 8);
        std::memcpy(ks[1] + 8 * w, &k1, 8);
    }
    std::uint64_t j[2] = {j0, j1};
    std::uint64_t h[2] = {h0, h1};
    for (std::size_t n = 0; n < 2; ++n) {
        unsigned i = 248;
        for (unsigned k = 248; k < 256; ++k) ks[n][k] = rc4_step(st[n]->s, i, j[n]);
        std::uint64_t x = h[n];
        const std::size_t hashed = (len[n] < 248 ? len[n] : 248) & ~std::size_t{7};
        for (std::size_t k = hashed; k < len[n]; ++k) x = (x ^ data[n][k]) * kFnv1a64Prime;
        fnv[n] = x;
        st[n]->i = 0;
        st[n]->j = static_cast<std::uint8_t>(j[n]);
    }
}

}  // namespace

void rc4_xor256_fnv1a64_pair(Rc4State* const st[2], std::uint8_t* const data[2],
                             std::uint64_t fnv[2]) {
    if (st[0]->i != 0 || st[1]->i != 0) {
        for (std::size_t n = 0; n < 2; ++n) fnv[n] = rc4_xor256_fnv1a64(*st[n], data[n]);
        return;
    }
    // Each stream's hash chain is about as long as its pass: one pass after the other, the
    // second waits for the first one's chain.
    std::uint32_t* const s0 = st[0]->s;
    std::uint32_t* const s1 = st[1]->s;
    std::uint64_t j0 = st[0]->j;
    std::uint64_t j1 = st[1]->j;
    std::uint8_t* const d0 = data[0];
    std::uint8_t* const d1 = data[1];
    std::uint64_t h0 = kFnv1a64Offset;
    std::uint64_t h1 = kFnv1a64Offset;
    for (std::size_t w = 0; w < 31; ++w) {
        std::uint64_t k0, k1;
        rc4_window8_pair(s0, s1, 8 * w, j0, j1, k0, k1);
        std::uint64_t x0, x1;
        std::memcpy(&x0, d0 + 8 * w, 8);
        std::memcpy(&x1, d1 + 8 * w, 8);
        x0 ^= k0;
        x1 ^= k1;
        std::memcpy(d0 + 8 * w, &x0, 8);
        std::memcpy(d1 + 8 * w, &x1, 8);
        h0 = fnv1a64_8(h0, d0 + 8 * w);
        h1 = fnv1a64_8(h1, d1 + 8 * w);
    }
    std::uint64_t j[2] = {j0, j1};
    std::uint64_t h[2] = {h0, h1};
    for (std::size_t n = 0; n < 2; ++n) {
        unsigned i = 248;
        std::uint8_t* const d = data[n];
        for (unsigned k = 248; k < 256; ++k) {
            d[k] ^= rc4_step(st[n]->s, i, j[n]);
            h[n] = (h[n] ^ d[k]) * kFnv1a64Prime;
        }
        fnv[n] = h[n];
        st[n]->i = 0;
        st[n]->j = static_cast<std::uint8_t>(j[n]);
    }
}

void rc4_keystreams_fnv1a64(Rc4State* const st[], std::uint8_t (*ks)[256],
                            const std::uint8_t* const data[], const std::size_t len[],
                            std::uint64_t fnv[], std::size_t count) {
    // A pass of 256 bytes brings i back to where it started, so in the loop every pass starts at
    // i = 0 and the streams' windows line up.
    bool aligned = true;
    for (std::size_t k = 0; k < count; ++k) aligned &= st[k]->i == 0;
    if (aligned) {
        // Two at most: with more streams at once, their states no longer fit in the registers,
        // and on Zen 5 four streams went no faster than two.
        if (count == 2) return keystreams_fnv1a64_pair(st, ks, data, len, fnv);
    }
    for (std::size_t k = 0; k < count; ++k)
        fnv[k] = rc4_keystream_fnv1a64(*st[k], ks[k], data[k], len[k]);
}

#else

void rc4_keystreams_fnv1a64(Rc4State* const st[], std::uint8_t (*ks)[256],
                            const std::uint8_t* const data[], const std::size_t len[],
                            std::uint64_t fnv[], std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        fnv[k] = rc4_keystream_fnv1a64(*st[k], ks[k], data[k], len[k]);
}

void rc4_init256_fast(Rc4State& st, const std::uint8_t key[256]) {
    rc4_init(st, key, 256);
}

void rc4_xor_fast(Rc4State& st, std::uint8_t* data, std::size_t len) {
    rc4_xor(st, data, len);
}

std::uint64_t rc4_xor256_fnv1a64(Rc4State& st, std::uint8_t data[256]) {
    rc4_xor(st, data, 256);
    return fnv1a64(data, 256);
}

void rc4_xor256_fnv1a64_pair(Rc4State* const st[2], std::uint8_t* const data[2],
                             std::uint64_t fnv[2]) {
    for (std::size_t n = 0; n < 2; ++n) fnv[n] = rc4_xor256_fnv1a64(*st[n], data[n]);
}

std::uint64_t rc4_keystream_fnv1a64(Rc4State& st, std::uint8_t ks[256], const std::uint8_t* data,
                                    std::size_t len) {
    std::memset(ks, 0, 256);
    rc4_xor(st, ks, 256);
    return fnv1a64(data, len);
}

#endif

}  // namespace corvanex
