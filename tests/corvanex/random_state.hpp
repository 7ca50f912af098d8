#pragma once
// A loop state with random contents: a random block, a random RC4 key schedule, random hashes.

#include <cstdint>
#include <cstring>
#include <random>

#include "loop_state.hpp"
#include "rc4.hpp"

namespace corvanex::testing {

inline LoopState random_state(std::mt19937_64& rng) {
    LoopState st;
    std::memset(&st, 0, sizeof st);
    for (auto& v : st.mix_block) v = static_cast<std::uint8_t>(rng());
    std::uint8_t key[256];
    for (auto& v : key) v = static_cast<std::uint8_t>(rng());
    rc4_init(st.rc4, key, sizeof key);
    st.cur_hash = rng();
    st.acc_hash = rng();
    return st;
}

inline LoopState random_state(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    return random_state(rng);
}

}  // namespace corvanex::testing
