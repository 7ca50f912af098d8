#include "rc4.hpp"

namespace corvanex {

void rc4_init(Rc4State& st, const std::uint8_t* key, std::size_t key_len) {
    for (unsigned k = 0; k < 256; ++k) st.s[k] = k;
    unsigned j = 0;
    std::size_t kpos = 0;
    for (unsigned k = 0; k < 256; ++k) {
        const std::uint32_t sk = st.s[k];
        j = (j + sk + key[kpos]) & 255;
        if (++kpos == key_len) kpos = 0;
        st.s[k] = st.s[j];
        st.s[j] = sk;
    }
    st.i = 0;
    st.j = 0;
}

void rc4_xor(Rc4State& st, std::uint8_t* data, std::size_t len) {
    std::uint32_t* const s = st.s;
    unsigned i = st.i;
    unsigned j = st.j;
    for (std::size_t k = 0; k < len; ++k) {
        i = (i + 1) & 255;
        const std::uint32_t si = s[i];
        j = (j + si) & 255;
        const std::uint32_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        data[k] ^= static_cast<std::uint8_t>(s[(si + sj) & 255]);
    }
    st.i = static_cast<std::uint8_t>(i);
    st.j = static_cast<std::uint8_t>(j);
}

}  // namespace corvanex
