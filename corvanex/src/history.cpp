#include "history.hpp"

#include "salsa20.hpp"
#include "sha256_digest.hpp"

namespace corvanex {

namespace {

// `rc4_xor_fnv` XORs the keystream over the block and returns the FNV-1a 64 of the result.
template <class Rc4Init, class Rc4XorFnv>
void setup_with(const std::uint8_t in[32], LoopState& st, Rc4Init rc4_init_block,
                Rc4XorFnv rc4_xor_fnv) {
    std::uint8_t key[32];
    sha256_digest(key, in, 32);
    static constexpr std::uint8_t kZeroNonce[8] = {};
    std::uint8_t* const b = st.mix_block;
    salsa20_keystream(b, kBlockSize, key, kZeroNonce);
    rc4_init_block(st.rc4, b);
    std::memset(b + kBlockSize, 0, kBlockSlack);
    st.cur_hash = st.acc_hash = rc4_xor_fnv(st.rc4, b);
}

}  // namespace

void setup_loop_state(const std::uint8_t in[32], LoopState& st) {
    setup_with(
        in, st, [](Rc4State& rc4, const std::uint8_t* key) { rc4_init(rc4, key, kBlockSize); },
        [](Rc4State& rc4, std::uint8_t* block) {
            rc4_xor(rc4, block, kBlockSize);
            return fnv1a64(block, kBlockSize);
        });
}

void setup_loop_state_fast(const std::uint8_t in[32], LoopState& st) {
    setup_with(in, st, rc4_init256_fast, rc4_xor256_fnv1a64);
}

void build_history(const std::uint8_t in[32], History& hist) {
    std::memset(hist.bytes, 0, sizeof hist.bytes);
    LoopState st;
    setup_loop_state(in, st);
    run_main_loop(st, hist, ReferenceLoopOps{});
}

}  // namespace corvanex
