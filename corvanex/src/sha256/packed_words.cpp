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

// An idle lane's block; a kernel may read 4 blocks' high entries (see PackedLanes).
alignas(64) constexpr std::uint16_t idle_low[16] = {};
alignas(8) constexpr std::uint16_t idle_high[4] = {};

// Completes a message whose whole blocks are done, from `state`: its last words and the padding.
void finish_message(BlockKernel finish, const PackedWords& m, std::uint32_t state[8],
                    std::uint8_t digest[digest_size]) {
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
    store_digest(state, digest);
}

// L lanes, each at work on one message (msg[lane], with left[lane] whole blocks to go) or idle on
// a zero block.
template <std::size_t L>
class PackedRun {
  public:
    PackedRun() {
        for (std::size_t lane = 0; lane < L; ++lane) idle(lane);
    }

    std::size_t busy() const { return busy_; }

    // Puts message m, `state` so far, on `lane`, which must be idle; `at` is its next word.
    void put(std::size_t lane, std::size_t m, const PackedWords& msg, const std::uint32_t state[8],
             std::size_t at) {
        for (int i = 0; i < 8; ++i) lanes_.h[i][lane] = state[i];
        lanes_.low[lane] = msg.low + at;
        lanes_.high[lane] = msg.high + at / 16;
        lanes_.step[lane] = 1;
        msg_[lane] = m;
        left_[lane] = msg.count / 16 - at / 16;
        ++busy_;
    }

    // Runs `kernel` until no more than `until` lanes are at work; each lane at the end of its
    // whole blocks finishes its message alone and idles.
    void run(void (*kernel)(PackedLanes<L>&, std::size_t), std::size_t until, BlockKernel finish,
             const PackedWords msgs[], std::uint8_t (*digests)[digest_size]) {
        for (std::size_t lane = 0; lane < L; ++lane)
            if (left_[lane] == 0 && lanes_.step[lane] != 0)
                finish_lane(lane, finish, msgs, digests);
        while (busy_ > until) {
            const std::size_t n = blocks_to_first_end(left_);
            kernel(lanes_, n);
            for (std::size_t lane = 0; lane < L; ++lane) {
                if (left_[lane] == 0) continue;
                left_[lane] -= n;
                if (left_[lane] == 0) finish_lane(lane, finish, msgs, digests);
            }
        }
    }

    // Moves every lane at work onto the idle lanes of `to` (which must have enough of them).
    template <std::size_t M>
    void move_to(PackedRun<M>& to, const PackedWords msgs[]) {
        std::size_t into = 0;
        for (std::size_t lane = 0; lane < L; ++lane) {
            if (left_[lane] == 0) continue;
            const PackedWords& m = msgs[msg_[lane]];
            std::uint32_t state[8];
            for (int i = 0; i < 8; ++i) state[i] = lanes_.h[i][lane];
            const auto at = static_cast<std::size_t>(lanes_.low[lane] - m.low);
            to.put(into++, msg_[lane], m, state, at);
            idle(lane);
            --busy_;
        }
    }

  private:
    void idle(std::size_t lane) {
        lanes_.low[lane] = idle_low;
        lanes_.high[lane] = idle_high;
        lanes_.step[lane] = 0;
        left_[lane] = 0;
    }

    void finish_lane(std::size_t lane, BlockKernel finish, const PackedWords msgs[],
                     std::uint8_t (*digests)[digest_size]) {
        std::uint32_t state[8];
        for (int i = 0; i < 8; ++i) state[i] = lanes_.h[i][lane];
        finish_message(finish, msgs[msg_[lane]], state, digests[msg_[lane]]);
        idle(lane);
        --busy_;
    }

    PackedLanes<L> lanes_;
    std::size_t msg_[L];
    std::size_t left_[L];
    std::size_t busy_ = 0;
};

// Up to 32 messages, one per lane, on the wide kernel while more than 16 are at work and then on
// the narrow one: a lane at the end of its message idles until the batch is done, and in the last
// part of a batch of ragged lengths, the 16-lane kernel does the same work in some 60 % of the
// time.
void hash_group(void (*wide)(PackedLanes<32>&, std::size_t),
                void (*narrow)(PackedLanes<16>&, std::size_t), BlockKernel finish,
                const PackedWords msgs[], std::size_t count, std::uint8_t (*digests)[digest_size]) {
    PackedRun<32> all;
    for (std::size_t m = 0; m < count; ++m) all.put(m, m, msgs[m], initial_state, 0);
    all.run(wide, 16, finish, msgs, digests);
    if (all.busy() == 0) return;
    PackedRun<16> rest;
    all.move_to(rest, msgs);
    rest.run(narrow, 0, finish, msgs, digests);
}

}  // namespace

void hash_packed_lanes(void (*wide)(PackedLanes<32>&, std::size_t),
                       void (*narrow)(PackedLanes<16>&, std::size_t), BlockKernel finish,
                       const PackedWords msgs[], std::size_t count,
                       std::uint8_t (*digests)[digest_size]) {
    for (std::size_t first = 0; first < count; first += 32) {
        const std::size_t n = count - first < 32 ? count - first : 32;
        hash_group(wide, narrow, finish, msgs + first, n, digests + first);
    }
}

}  // namespace corvanex::sha256
