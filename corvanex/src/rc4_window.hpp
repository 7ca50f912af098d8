#pragma once
// One RC4 step, and eight at once for one stream or two, scheduled by hand for x86-64: the
// building blocks of the passes.

#include <cstdint>

#include "rc4.hpp"

namespace corvanex {

// One ordinary RC4 step; i and j are below 256.
inline std::uint8_t rc4_step(std::uint32_t* s, unsigned& i, std::uint64_t& j) {
    i = (i + 1) & 255;
    const std::uint32_t si = s[i];
    j = (j + si) & 255;
    const std::uint32_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    return static_cast<std::uint8_t>(s[(si + sj) & 255]);
}

#if defined(__x86_64__)

// One byte at window offset m: si = s[i]; j += si; swap s[i], s[j]; key byte s[si + sj] rotated
// into rdx from the top, so that after eight steps byte m sits in bits 8m .. 8m+7. Entries are
// below 256, so eax and ecx hold them zero-extended and a byte addition into al leaves rax a
// valid index; j stays in bl with the rest of rbx zero. `at` is how s[i] is addressed from p.
#define CORVANEX_RC4_STEP_AT(m, at)  \
    "movl 4*" #m at                  \
    ", %%eax\n\t"                    \
    "addb %%al, %%bl\n\t"            \
    "movl (%[s],%%rbx,4), %%ecx\n\t" \
    "movl %%ecx, 4*" #m              \
    "(%[p])\n\t"                     \
    "movl %%eax, (%[s],%%rbx,4)\n\t" \
    "addb %%cl, %%al\n\t"            \
    "movb (%[s],%%rax,4), %%dl\n\t"  \
    "rorq $8, %%rdx\n\t"
// The step with the load of s[i] indexed by z, a register that holds zero but is computed
// from j. Its address known from the start, the load of s[i] would otherwise run ahead of the
// swaps before it, whose stores to s[j] have no address yet; when one of them turns out to hit
// the same entry (about once in 256 per store), the core throws away everything after the load.
#define CORVANEX_RC4_STEP_AFTER_J(m) CORVANEX_RC4_STEP_AT(m, "(%[p],%[z],4)")

// The keystream bytes for positions p[0..7] (p = s + (i + 1), with i + 8 <= 255), little-endian
// in the result; the caller advances i by 8. The eight loads of s[i] wait for j at the window's
// start, so that no load of s[i] passes a store whose address is unknown: a lone stream runs
// about a third faster so. Two streams side by side fill each other's waits (rc4_window8_pair).
inline std::uint64_t rc4_window8_after_j(std::uint32_t* s, std::uint32_t* p, std::uint64_t& j) {
    // rdx starts from a zeroing idiom: the byte loads merge into it, and without that the first
    // would wait for whatever last wrote rdx.
    std::uint64_t ks;
    std::uint64_t z;
    asm volatile(
        "movq %%rbx, %[z]\n\t"
        "andq $0, %[z]\n\t"
        "xorl %%edx, %%edx\n\t" CORVANEX_RC4_STEP_AFTER_J(0) CORVANEX_RC4_STEP_AFTER_J(1)
            CORVANEX_RC4_STEP_AFTER_J(2) CORVANEX_RC4_STEP_AFTER_J(3) CORVANEX_RC4_STEP_AFTER_J(4)
                CORVANEX_RC4_STEP_AFTER_J(5) CORVANEX_RC4_STEP_AFTER_J(6)
                    CORVANEX_RC4_STEP_AFTER_J(7)
        : "+b"(j), "=&d"(ks), [z] "=&r"(z)
        : [p] "r"(p), [s] "r"(s)
        : "rax", "rcx", "cc", "memory");
    return ks;
}

// A step whose load of s[i] is indexed by z, a zero computed from j four steps earlier; z then
// takes this step's j, for the step four later.
#define CORVANEX_RC4_STEP_LAGGED(m, z)            \
    CORVANEX_RC4_STEP_AT(m, "(%[p],%[" #z "],4)") \
    "movq %%rbx, %[" #z                           \
    "]\n\t"                                       \
    "andq $0, %[" #z "]\n\t"

// The zeros of rc4_window8_lagged, carried from one window to the next.
struct Rc4Lag {
    std::uint64_t z0 = 0, z1 = 0, z2 = 0, z3 = 0;
};

// rc4_window8_after_j with each load of s[i] waiting for j four steps before it instead of at
// the window's start: it may run ahead of the last three swaps only, across windows too. A lone
// stream's pass takes about 15 % less time so.
inline std::uint64_t rc4_window8_lagged(std::uint32_t* s, std::uint32_t* p, std::uint64_t& j,
                                        Rc4Lag& lag) {
    std::uint64_t ks;
    asm volatile(
        "xorl %%edx, %%edx\n\t" CORVANEX_RC4_STEP_LAGGED(0, z0) CORVANEX_RC4_STEP_LAGGED(1, z1)
            CORVANEX_RC4_STEP_LAGGED(2, z2) CORVANEX_RC4_STEP_LAGGED(3, z3)
                CORVANEX_RC4_STEP_LAGGED(4, z0) CORVANEX_RC4_STEP_LAGGED(5, z1)
                    CORVANEX_RC4_STEP_LAGGED(6, z2) CORVANEX_RC4_STEP_LAGGED(7, z3)
        : "+b"(j),
          "=&d"(ks), [z0] "+r"(lag.z0), [z1] "+r"(lag.z1), [z2] "+r"(lag.z2), [z3] "+r"(lag.z3)
        : [p] "r"(p), [s] "r"(s)
        : "rax", "rcx", "cc", "memory");
    return ks;
}

// One step of stream K (0 or 1) at window offset m, as CORVANEX_RC4_STEP_AT but with the
// stream's registers named: j##K, si in a##K, sj in c##K, key bytes rotated into d##K. s[i] is
// addressed from the stream's s##K and the window's first i - 1 in o, which the streams share.
#define CORVANEX_RC4_STEP_OF(K, m)                \
    "movl 4+4*" #m "(%[s" #K "],%[o],4), %k[a" #K \
    "]\n\t"                                       \
    "addb %b[a" #K "], %b[j" #K                   \
    "]\n\t"                                       \
    "movl (%[s" #K "],%[j" #K "],4), %k[c" #K     \
    "]\n\t"                                       \
    "movl %k[c" #K "], 4+4*" #m "(%[s" #K         \
    "],%[o],4)\n\t"                               \
    "movl %k[a" #K "], (%[s" #K "],%[j" #K        \
    "],4)\n\t"                                    \
    "addb %b[c" #K "], %b[a" #K                   \
    "]\n\t"                                       \
    "movb (%[s" #K "],%[a" #K "],4), %b[d" #K     \
    "]\n\t"                                       \
    "rorq $8, %[d" #K "]\n\t"
#define CORVANEX_RC4_STEP_PAIR(m) CORVANEX_RC4_STEP_OF(0, m) CORVANEX_RC4_STEP_OF(1, m)

// The keystream bytes of two streams at the same i, positions i + 1 .. i + 8 with i = o (o + 8
// <= 255), their steps alternating one by one; the loads of s[i] are left free. In windows of
// eight steps, one stream's after the other's, the pair runs about 15 % slower.
inline void rc4_window8_pair(std::uint32_t* s0, std::uint32_t* s1, std::uint64_t o,
                             std::uint64_t& j0, std::uint64_t& j1, std::uint64_t& ks0,
                             std::uint64_t& ks1) {
    std::uint64_t a0, c0, a1, c1;
    asm volatile(
        "xorl %k[d0], %k[d0]\n\t"
        "xorl %k[d1], %k[d1]\n\t" CORVANEX_RC4_STEP_PAIR(0) CORVANEX_RC4_STEP_PAIR(1)
            CORVANEX_RC4_STEP_PAIR(2) CORVANEX_RC4_STEP_PAIR(3) CORVANEX_RC4_STEP_PAIR(4)
                CORVANEX_RC4_STEP_PAIR(5) CORVANEX_RC4_STEP_PAIR(6) CORVANEX_RC4_STEP_PAIR(7)
        : [j0] "+r"(j0), [j1] "+r"(j1), [d0] "=&r"(ks0), [d1] "=&r"(ks1), [a0] "=&r"(a0),
          [c0] "=&r"(c0), [a1] "=&r"(a1), [c1] "=&r"(c1)
        : [s0] "r"(s0), [s1] "r"(s1), [o] "r"(o)
        : "cc", "memory");
}

#undef CORVANEX_RC4_STEP_OF
#undef CORVANEX_RC4_STEP_PAIR
#undef CORVANEX_RC4_STEP_AT
#undef CORVANEX_RC4_STEP_AFTER_J
#undef CORVANEX_RC4_STEP_LAGGED

#endif

}  // namespace corvanex
