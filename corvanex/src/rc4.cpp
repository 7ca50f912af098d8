#include "rc4.hpp"

namespace corvanex {

void rc4_init(Rc4State& st, const std::uint8_t* key, std::size_t key_len) {
  for (unsigned k = 0; k < 256; ++k) st.s[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  std::size_t kpos = 0;
  for (unsigned k = 0; k < 256; ++k) {
    const std::uint8_t sk = st.s[k];
    j = static_cast<std::uint8_t>(j + sk + key[kpos]);
    if (++kpos == key_len) kpos = 0;
    st.s[k] = st.s[j];
    st.s[j] = sk;
  }
  st.i = 0;
  st.j = 0;
}

void rc4_xor(Rc4State& st, std::uint8_t* data, std::size_t len) {
  std::uint8_t* const s = st.s;
  std::uint8_t i = st.i;
  std::uint8_t j = st.j;
  for (std::size_t k = 0; k < len; ++k) {
    i = static_cast<std::uint8_t>(i + 1);
    const std::uint8_t si = s[i];
    j = static_cast<std::uint8_t>(j + si);
    const std::uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    data[k] ^= s[static_cast<std::uint8_t>(si + sj)];
  }
  st.i = i;
  st.j = j;
}

}  // namespace corvanex
