#pragma once
// One RC4 step, and eight at once scheduled by hand for x86-64: the building blocks of the passes.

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
#define CORVANEX_RC4_STEP(m) CORVANEX_RC4_STEP_AT(m, "(%[p])")

// The keystream bytes for positions p[0..7] (p = s + (i + 1), with i + 8 <= 255), little-endian
// in the result. The caller advances i by 8.
inline std::uint64_t rc4_window8(std::uint32_t* s, std::uint32_t* p, std::uint64_t& j) {
    std::uint64_t ks;
    // rdx starts from a zeroing idiom: the byte loads merge into it, and without that the first
    // would wait for whatever last wrote rdx (in the routine that interleaves several streams,
    // another stream's window).
    asm volatile("xorl %%edx, %%edx\n\t" CORVANEX_RC4_STEP(0) CORVANEX_RC4_STEP(1)
                     CORVANEX_RC4_STEP(2) CORVANEX_RC4_STEP(3) CORVANEX_RC4_STEP(4)
                         CORVANEX_RC4_STEP(5) CORVANEX_RC4_STEP(6) CORVANEX_RC4_STEP(7)
                 : "+b"(j), "=&d"(ks)
                 : [p] "r"(p), [s] "r"(s)
                 : "rax", "rcx", "cc", "memory");
    return ks;
}

// The same step with the load of s[i] indexed by z, a register that holds zero but is computed
// from j. Its address known from the start, the load of s[i] would otherwise run ahead of the
// swaps before it, whose stores to s[j] have no address yet; when one of them turns out to hit
// the same entry (about once in 256 per store), the core throws away everything after the load.
#define CORVANEX_RC4_STEP_AFTER_J(m) CORVANEX_RC4_STEP_AT(m, "(%[p],%[z],4)")

// rc4_window8 for a single stream: the eight loads of s[i] wait for j at the window's start, so
// that no load of s[i] passes a store whose address is unknown. A lone stream runs about a third
// faster so; side by side, the other stream's window fills the wait and the plain form is faster.
inline std::uint64_t rc4_window8_after_j(std::uint32_t* s, std::uint32_t* p, std::uint64_t& j) {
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

#undef CORVANEX_RC4_STEP_AT
#undef CORVANEX_RC4_STEP
#undef CORVANEX_RC4_STEP_AFTER_J

#endif

}  // namespace corvanex
