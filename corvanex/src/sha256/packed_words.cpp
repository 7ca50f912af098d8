#include "sha256/packed_words.hpp"

#include <cstring>

#include "cpu_features.hpp"
#include "sha256/padding.hpp"

namespace corvanex::sha256 {

void pack_words_portable(const std::int32_t* words, std::size_t n, std::uint16_t* low,
                         std::uint16_t* high) {
    if (n == 0) return;
    std::memset(high, 0, packed_high_entries(n) * sizeof *high);
    for (std::size_t k = 0; k < packed_low_entries(n); ++k) {
        const auto w = k < n ? static_cast<std::uint32_t>(words[k]) : 0u;
        low[k] = static_cast<std::uint16_t>(w);
        high[k / 16] = static_cast<std::uint16_t>(high[k / 16] | (((w >> 16) & 1u) << (k % 16)));
    }
}

void pack_words(const std::int32_t* words, std::size_t n, std::uint16_t* low, std::uint16_t* high) {
#if defined(CORVANEX_SHA256_X86)
    using cpu::Feature;
    static const bool avx512 =
        cpu::has_all({Feature::avx512f, Feature::avx512bw, Feature::avx512vl});
    if (avx512) {
        pack_words_avx512(words, n, low, high);
        return;
    }
#endif
    pack_words_portable(words, n, low, high);
}

namespace {

alignas(64) constexpr std::uint16_t idle_low[16] = {};
constexpr std::uint16_t idle_high[1] = {};

// Up to 32 messages, one per lane; a lane whose whole blocks are done finishes its message alone
// (its last words and the padding) and idles on a zero block.
void hash_group(void (*kernel)(PackedLanes<32>&, std::size_t), BlockKernel finish,
                const PackedWords msgs[], std::size_t count, std::uint8_t (*digests)[digest_size]) {
    constexpr std::size_t L = 32;
    PackedLanes<L> lanes;
    std::size_t left[L];  // whole blocks left
    std::size_t busy = 0;

    auto idle = [&](std::size_t lane) {
        lanes.low[lane] = idle_low;
        lanes.high[lane] = idle_high;
        lanes.step[lane] = 0;
        left[lane] = 0;
    };
    auto finish_lane = [&](std::size_t lane) {
        const PackedWords& m = msgs[lane];
        std::uint32_t state[8];
        for (int i = 0; i < 8; ++i) state[i] = lanes.h[i][lane];
        const std::size_t done = m.count / 16 * 16;
        std::uint8_t rest[block_size];
        for (std::size_t k = done; k < m.count; ++k) {
            const std::uint32_t w = packed_word(m, k);
            for (int b = 0; b < 4; ++b)
                rest[4 * (k - done) + b] = static_cast<std::uint8_t>(w >> (8 * b));
        }
        alignas(64) std::uint8_t tail[2 * block_size];
        const std::size_t blocks = pad_tail(rest, std::uint64_t{m.count} * 4, tail);
        finish(state, tail, blocks);
        store_digest(state, digests[lane]);
        idle(lane);
        --busy;
    };

    for (std::size_t lane = 0; lane < L; ++lane) {
        if (lane >= count) {
            idle(lane);
            continue;
        }
        for (int i = 0; i < 8; ++i) lanes.h[i][lane] = initial_state[i];
        lanes.low[lane] = msgs[lane].low;
        lanes.high[lane] = msgs[lane].high;
        lanes.step[lane] = 1;
        left[lane] = msgs[lane].count / 16;
        ++busy;
    }
    for (std::size_t lane = 0; lane < count; ++lane)
        if (left[lane] == 0) finish_lane(lane);
    while (busy > 0) {
        const std::size_t n = blocks_to_first_end(left);
        kernel(lanes, n);
        for (std::size_t lane = 0; lane < L; ++lane) {
            if (left[lane] == 0) continue;
            left[lane] -= n;
            if (left[lane] == 0) finish_lane(lane);
        }
    }
}

}  // namespace

void hash_packed_lanes(void (*kernel)(PackedLanes<32>&, std::size_t), BlockKernel finish,
                       const PackedWords msgs[], std::size_t count,
                       std::uint8_t (*digests)[digest_size]) {
    for (std::size_t first = 0; first < count; first += 32) {
        const std::size_t n = count - first < 32 ? count - first : 32;
        hash_group(kernel, finish, msgs + first, n, digests + first);
    }
}

}  // namespace corvanex::sha256
