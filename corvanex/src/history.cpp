#include "history.hpp"

#include "salsa20.hpp"
#include "sha256_digest.hpp"

namespace corvanex {

void setup_loop_state(const std::uint8_t in[32], LoopState& st) {
    std::uint8_t key[32];
    sha256_digest(key, in, 32);
    static constexpr std::uint8_t kZeroNonce[8] = {};
    std::uint8_t* const b = st.mix_block;
    salsa20_keystream(b, kBlockSize, key, kZeroNonce);
    rc4_init(st.rc4, b, kBlockSize);
    rc4_xor(st.rc4, b, kBlockSize);
    std::memset(b + kBlockSize, 0, kBlockSlack);
    st.cur_hash = st.acc_hash = fnv1a64(b, kBlockSize);
}

void build_history(const std::uint8_t in[32], History& hist) {
    std::memset(hist.bytes, 0, sizeof hist.bytes);
    LoopState st;
    setup_loop_state(in, st);
    run_main_loop(st, hist, ReferenceLoopOps{});
}

}  // namespace corvanex
