/*
 * Derives the starting loop state from a 32-byte input and, for the reference path, runs the main
 * loop on it. One template fixes the order of the set-up steps, and its callers supply the RC4
 * routines.
 */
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
    // The RC4 key is the raw Salsa20 output, so the key schedule must read the block before the
    // pass below overwrites it.
    rc4_init_block(st.rc4, b);
    std::memset(b + kBlockSize, 0, kBlockSlack);
    // Equal hashes cancel in the first selector, which is thus 1 for every input: op 1 with lo =
    // hi = 0.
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

void setup_loop_states_fast(const std::uint8_t (*in)[32], LoopState* const st[],
                            std::size_t count) {
    std::size_t k = 0;
    for (; k + 2 <= count; k += 2) {
        Rc4State* rc4[2];
        std::uint8_t* block[2];
        for (std::size_t n = 0; n < 2; ++n) {
            // Stops short of the RC4 pass; the zero hash is a placeholder until the pair call
            // below yields the real ones.
            setup_with(in[k + n], *st[k + n], rc4_init256_fast,
                       [](Rc4State&, std::uint8_t*) { return std::uint64_t{0}; });
            rc4[n] = &st[k + n]->rc4;
            block[n] = st[k + n]->mix_block;
        }
        std::uint64_t fnv[2];
        rc4_xor256_fnv1a64_pair(rc4, block, fnv);
        for (std::size_t n = 0; n < 2; ++n) st[k + n]->cur_hash = st[k + n]->acc_hash = fnv[n];
    }
    // Takes the last input when count is odd.
    for (; k < count; ++k) setup_loop_state_fast(in[k], *st[k]);
}

void build_history(const std::uint8_t in[32], History& hist) {
    // The loop writes only its own rows, so the zeros past them come from here.
    std::memset(hist.bytes, 0, sizeof hist.bytes);
    LoopState st;
    setup_loop_state(in, st);
    run_main_loop(st, hist, ReferenceLoopOps{});
}

}  // namespace corvanex
