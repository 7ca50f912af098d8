/*
 * Plain byte-at-a-time RC4, whose state carries i and j from one call to the next, so splitting
 * the data differently gives the same keystream.
 */
#include "rc4.hpp"

#include "rc4_window.hpp"

namespace corvanex {

void rc4_init(Rc4State& st, const std::uint8_t* key, std::size_t key_len) {
    for (unsigned k = 0; k < 256; ++k) st.s[k] = k;
    unsigned j = 0;
    std::size_t kpos = 0;
    for (unsigned k = 0; k < 256; ++k) {
        const std::uint32_t sk = st.s[k];
        j = (j + sk + key[kpos]) & 255;
        // Repeats a short key: three bytes are used as 0, 1, 2, 0 and so on.
        if (++kpos == key_len) kpos = 0;
        st.s[k] = st.s[j];
        st.s[j] = sk;
    }
    st.i = 0;
    st.j = 0;
}

void rc4_xor(Rc4State& st, std::uint8_t* data, std::size_t len) {
    unsigned i = st.i;
    std::uint64_t j = st.j;
    for (std::size_t k = 0; k < len; ++k) data[k] ^= rc4_step(st.s, i, j);
    st.i = static_cast<std::uint8_t>(i);
    st.j = static_cast<std::uint8_t>(j);
}

}  // namespace corvanex
