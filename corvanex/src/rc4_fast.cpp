// RC4 keystream XOR scheduled by hand for x86-64. The compiler's code for the byte loop spends
// about twice the instructions per byte; here j stays in a byte register (no masking), the
// permutation is addressed with constant offsets, and eight keystream bytes gather in one
// register before a single 8-byte XOR into the data.
#include <cstring>

#include "rc4.hpp"

namespace corvanex {

#if defined(__x86_64__)

namespace {

// One byte at window offset m: si = s[i]; j += si; swap s[i], s[j]; key byte s[si + sj]
// rotated into rdx from the top, so that after eight steps byte m sits in bits 8m .. 8m+7.
// Entries are below 256, so eax and ecx hold them zero-extended and a byte addition into al
// leaves rax a valid index.
#define CORVANEX_RC4_STEP(m)              \
  "movl 4*" #m "(%[p]), %%eax\n\t"        \
  "addb %%al, %%bl\n\t"                   \
  "movl (%[s],%%rbx,4), %%ecx\n\t"        \
  "movl %%ecx, 4*" #m "(%[p])\n\t"        \
  "movl %%eax, (%[s],%%rbx,4)\n\t"        \
  "addb %%cl, %%al\n\t"                   \
  "movb (%[s],%%rax,4), %%dl\n\t"         \
  "rorq $8, %%rdx\n\t"

inline std::uint8_t step(std::uint32_t* s, unsigned& i, std::uint64_t& j) {
  i = (i + 1) & 255;
  const std::uint32_t si = s[i];
  j = (j + si) & 255;
  const std::uint32_t sj = s[j];
  s[i] = sj;
  s[j] = si;
  return static_cast<std::uint8_t>(s[(si + sj) & 255]);
}

}  // namespace

void rc4_xor_fast(Rc4State& st, std::uint8_t* data, std::size_t len) {
  std::uint32_t* const s = st.s;
  unsigned i = st.i;
  std::uint64_t j = st.j;  // below 256: the byte additions leave the upper bits zero
  std::size_t k = 0;
  while (k < len) {
    const unsigned first = (i + 1) & 255;
    if (len - k >= 8 && first <= 248) {
      std::uint32_t* const p = s + first;  // eight positions that do not wrap
      std::uint64_t ks;
      asm volatile(CORVANEX_RC4_STEP(0) CORVANEX_RC4_STEP(1) CORVANEX_RC4_STEP(2)
                       CORVANEX_RC4_STEP(3) CORVANEX_RC4_STEP(4) CORVANEX_RC4_STEP(5)
                           CORVANEX_RC4_STEP(6) CORVANEX_RC4_STEP(7)
                   : "+b"(j), "=&d"(ks)
                   : [p] "r"(p), [s] "r"(s)
                   : "rax", "rcx", "cc", "memory");
      std::uint64_t d;
      std::memcpy(&d, data + k, 8);
      d ^= ks;
      std::memcpy(data + k, &d, 8);
      i = (i + 8) & 255;
      k += 8;
    } else {
      data[k++] ^= step(s, i, j);
    }
  }
  st.i = static_cast<std::uint8_t>(i);
  st.j = static_cast<std::uint8_t>(j);
}

#undef CORVANEX_RC4_STEP

#else

void rc4_xor_fast(Rc4State& st, std::uint8_t* data, std::size_t len) { rc4_xor(st, data, len); }

#endif

}  // namespace corvanex
