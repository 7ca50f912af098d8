#pragma once
// The SHA-256 rounds on zmm registers and the loop over blocks that the zmm kernel files share:
// one message per 32-bit lane, in one group of 16 lanes or two groups side by side (32 lanes).
// Rotations are vprold, and Ch, Maj and every three-way XOR are one vpternlogd each. Two groups
// run half a round apart: one group's rounds wait on each other (two cycles per vector operation
// on Zen 5), and the second group fills those waits; on Zen 5, with all lanes busy and the blocks
// in L3, it hashes some 20 % more bytes per second than one group (7.5 to 7.8 GB/s against 6.3).
//
// Included only by the kernel files, each built with its own AVX-512 flags: everything here is in
// an unnamed namespace, so that no inline function is shared between files built for different
// instruction sets.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "sha256/constants.hpp"
#include "sha256/lanes.hpp"

namespace corvanex::sha256 {
namespace {

using V = __m512i;
#define X16_INLINE inline __attribute__((always_inline))

X16_INLINE V add(V a, V b) {
    return _mm512_add_epi32(a, b);
}
X16_INLINE V xor3(V a, V b, V c) {
    return _mm512_ternarylogic_epi32(a, b, c, 0x96);
}
X16_INLINE V ch(V e, V f, V g) {
    return _mm512_ternarylogic_epi32(e, f, g, 0xCA);
}
X16_INLINE V maj(V a, V b, V c) {
    return _mm512_ternarylogic_epi32(a, b, c, 0xE8);
}
X16_INLINE V big_sigma0(V x) {
    return xor3(_mm512_ror_epi32(x, 2), _mm512_ror_epi32(x, 13), _mm512_ror_epi32(x, 22));
}
X16_INLINE V big_sigma1(V x) {
    return xor3(_mm512_ror_epi32(x, 6), _mm512_ror_epi32(x, 11), _mm512_ror_epi32(x, 25));
}
X16_INLINE V small_sigma0(V x) {
    return xor3(_mm512_ror_epi32(x, 7), _mm512_ror_epi32(x, 18), _mm512_srli_epi32(x, 3));
}
X16_INLINE V small_sigma1(V x) {
    return xor3(_mm512_ror_epi32(x, 17), _mm512_ror_epi32(x, 19), _mm512_srli_epi32(x, 10));
}

// x unchanged, as a value the compiler cannot see into, so that it keeps additions grouped as
// written. Otherwise GCC's reassociation regroups a round's additions by its own ranking and puts
// one or two more of them on the chains from e and a to their next values.
X16_INLINE V pinned(V x) {
    asm("" : "+v"(x));
    return x;
}

// The state update of round I in one group, given the round's word and constant. The eight
// working variables rotate through s[] instead of moving: in round I, variable a is
// s[(8 - I) % 8], b the next one and so on. The additions are grouped so that e and a each wait
// for one addition after their last sigma; that helps one group, whose rounds wait on each other,
// while two groups side by side run faster with the fewer additions of the plain grouping (see
// half_round). Pinned, the groupings made the 16-lane kernel 14 % faster on Zen 5 and the
// 32-lane ones 1 to 4 %.
template <int I>
X16_INLINE void update(V (&s)[8], V wi, std::uint32_t k) {
    constexpr int A = (8 - I % 8) & 7;
    const V kv = _mm512_set1_epi32(static_cast<int>(k));
    V& a = s[A];
    V& b = s[(A + 1) & 7];
    V& c = s[(A + 2) & 7];
    V& d = s[(A + 3) & 7];
    V& e = s[(A + 4) & 7];
    V& f = s[(A + 5) & 7];
    V& g = s[(A + 6) & 7];
    V& h = s[(A + 7) & 7];
    const V hk = add(h, add(wi, kv));
    const V dhk = add(d, hk);
    const V c1 = ch(e, f, g);
    const V s1 = big_sigma1(e);
    const V u = pinned(add(hk, c1));
    d = add(pinned(add(dhk, c1)), s1);
    const V t1 = pinned(add(u, s1));
    h = add(pinned(add(t1, maj(a, b, c))), big_sigma0(a));
}

// Word I of the next 16 in the ring of the last 16 words of the schedule.
X16_INLINE V expand(V w0, V w1, V w9, V w14) {
    return add(add(w0, small_sigma0(w1)), add(w9, small_sigma1(w14)));
}

// One group, its 16 schedule words in registers (24 live vectors and the temporaries fit in 32).
template <int I, bool Expand>
X16_INLINE void round(V (&s)[8], V (&w)[16], const std::uint32_t* k) {
    if constexpr (Expand) w[I] = expand(w[I], w[(I + 1) & 15], w[(I + 9) & 15], w[(I + 14) & 15]);
    update<I>(s, w[I], k[I]);
}

// The words of one block's schedule that two groups keep in memory, a group's 64 after the
// other's (see round_pair).
constexpr int schedule_words = 64;

// Word 16 + J of the schedule of each of two groups, from the earlier words at w (word n of
// group g at w[schedule_words * g + n]).
template <int J>
X16_INLINE void expand_pair(V* w) {
    V x[2], y[2];
    for (int g = 0; g < 2; ++g) x[g] = small_sigma0(w[schedule_words * g + J + 1]);
    for (int g = 0; g < 2; ++g) y[g] = small_sigma1(w[schedule_words * g + J + 14]);
    for (int g = 0; g < 2; ++g) x[g] = add(w[schedule_words * g + J], x[g]);
    for (int g = 0; g < 2; ++g) y[g] = add(w[schedule_words * g + J + 9], y[g]);
    for (int g = 0; g < 2; ++g) w[schedule_words * g + 16 + J] = add(x[g], y[g]);
}

// Half of round I of one group, its word at w[I] (see round_pair): Part 0 t1 and the new e;
// Part 1 the sum of Sigma0 and Maj and the new a, from Part 0's t1. The additions are grouped
// plainly: t1 = ((h + (w + k)) + Ch) + Sigma1, e = d + t1 and a = t1 + (Sigma0 + Maj).
template <int I, int Part>
X16_INLINE void half_round(V (&s)[8], const V* w, V& t1, const std::uint32_t* k) {
    constexpr int A = (8 - I % 8) & 7;
    constexpr int B = (A + 1) & 7, C = (A + 2) & 7, D = (A + 3) & 7, E = (A + 4) & 7;
    constexpr int F = (A + 5) & 7, Gv = (A + 6) & 7, H = (A + 7) & 7;
    if constexpr (Part == 0) {
        t1 = add(s[H], add(w[I], _mm512_set1_epi32(static_cast<int>(k[I]))));
        const V s1 = big_sigma1(s[E]);
        t1 = add(pinned(add(t1, ch(s[E], s[F], s[Gv]))), s1);
        s[D] = add(s[D], t1);
    } else {
        s[H] = add(t1, pinned(add(big_sigma0(s[A]), maj(s[A], s[B], s[C]))));
    }
}

// Round 16 r + I of a block in two groups whose schedules stay in memory: the round's word at
// words[I], and the schedule from word 12 r on at `ahead`. In registers, two groups' states and
// schedules are 48 live vectors for 32 registers, and GCC spilled and reloaded about 100 vectors
// per 16 rounds; this way only the states and temporaries live in registers, and each round loads
// its words. The barrier after each round keeps the compiler from carrying those over in registers
// again. Measured on Zen 5 over 32 arrays of 275 KB: blocks of bytes 8 % faster, packed words 2 %;
// with the blocks already in L1 both ways run alike.
//
// The 48 words of the schedule that are expanded are spread evenly over the 64 rounds, three in
// every four: round 16 r + I expands word 16 + 12 r + 3 (I / 4) + I % 4 - 1 where I % 4 is not 0,
// from 15 rounds before the word's own round at the start of the block down to its own round at
// the end. With word I expanded in round I, the first 16 rounds waited on their own chains with
// pipes to spare, while the later ones had more operations than the pipes took in the time.
// Spread, and with the groups half a round apart, the 32-lane kernel over packed words ran some
// 3 % faster on Zen 5 and the one over bytes 2 %. Expanding the first 12 of every 16 rounds
// instead, each word 4 to 16 rounds ahead, ran alike.
//
// The groups run half a round apart: the second half of group 1's round I - 1 (none before the
// first round, First) comes beside the first half of group 0's round I, and group 1's first half
// beside group 0's second. Zen 5 hands a vector operation to a pipe when it enters the scheduler,
// so the order of the stream matters: a round of one group after a round of the other left pipes
// idle while others had a queue, and each step of the round for both groups before the next ran
// some 3 % faster.
template <int I, bool First>
X16_INLINE void round_pair(V (&s)[2][8], const V* words, V* ahead, V (&t1)[2],
                           const std::uint32_t* k) {
    if constexpr (I % 4 != 0) expand_pair<3 * (I / 4) + I % 4 - 1>(ahead);
    half_round<I, 0>(s[0], words, t1[0], k);
    if constexpr (!First) half_round<(I + 15) & 15, 1>(s[1], words + schedule_words, t1[1], k);
    half_round<I, 1>(s[0], words, t1[0], k);
    half_round<I, 0>(s[1], words + schedule_words, t1[1], k);
    asm volatile("" ::: "memory");
}

template <bool Expand, int... I>
X16_INLINE void sixteen_rounds(V (&s)[8], V (&w)[16], const std::uint32_t* k,
                               std::integer_sequence<int, I...>) {
    (round<I, Expand>(s, w, k), ...);
}

template <bool First, int... I>
X16_INLINE void sixteen_round_pairs(V (&s)[2][8], const V* words, V* ahead, V (&t1)[2],
                                    const std::uint32_t* k, std::integer_sequence<int, I...>) {
    constexpr bool first[] = {(First && I == 0)...};
    (round_pair<I, first[I]>(s, words, ahead, t1, k), ...);
}

// Compresses one block per lane: one group with its schedule `w` in registers (V[16]), or G
// groups with theirs in memory (V*, two groups, see round_pair).
template <int G, class Words>
X16_INLINE void compress_block(V (&state)[G][8], Words& w) {
    V s[G][8];
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) s[g][i] = state[g][i];
    constexpr auto seq = std::make_integer_sequence<int, 16>{};
    const std::uint32_t* k = round_constants;
    if constexpr (std::is_pointer_v<Words>) {
        static_assert(G == 2);
        V t1[2];
        sixteen_round_pairs<true>(s, w, w, t1, k, seq);
        // Rounds 16 to 63 run as a loop: unrolled, the block is some 2,000 instructions of 6 to
        // 7 bytes per group, and the front end, not the vector units, sets the pace.
#pragma GCC unroll 1
        for (int r = 1; r < 4; ++r)
            sixteen_round_pairs<false>(s, w + 16 * r, w + 12 * r, t1, k + 16 * r, seq);
        half_round<15, 1>(s[1], w + schedule_words, t1[1], k);
    } else {
        static_assert(G == 1);
        sixteen_rounds<false>(s[0], w, k, seq);
#pragma GCC unroll 1
        for (int r = 1; r < 4; ++r) sixteen_rounds<true>(s[0], w, k + 16 * r, seq);
    }
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) state[g][i] = add(state[g][i], s[g][i]);
}

// The schedule of two groups (see round_pair) at the start of an object of blocks, which puts what
// it reads at the start of each block after it: lane positions, tables. Each group's schedule is
// 4 KB; its words 52 to 63, stored last, lie 3,328 to 4,095 bytes past a multiple of 4 KB, the
// words 0 to 15 that each block stores first 0 to 1,023, and what follows starts 1,536 bytes past
// the schedule's end, where neither falls. Loads whose addresses match the last rounds' stores in
// the low 12 bits seem to wait on them: with its schedule in compress_groups' frame and its tables
// read from their constants, the 32-lane kernel over packed words once ran 6 to 8 % slower, and
// by a varying amount as the stack moved. One group keeps its schedule in registers (nothing
// here).
template <int G>
class ScheduleRoom {
  public:
    // The words, behind a pointer the compiler cannot follow back to them, so that it keeps them
    // in memory.
    X16_INLINE V* schedule() {
        V* p = &words_[0][0];
        asm("" : "+r"(p));
        return p;
    }

  private:
    alignas(64) V words_[G][schedule_words];
    alignas(64) unsigned char away_from_schedule_[1536];
};

template <>
class ScheduleRoom<1> {};

// Measured on a Xeon with 16 lanes of suffix arrays: 4 to 32 blocks ahead all gain about 15 %.
// On Zen 5 with 32 lanes, 2 or 4 blocks ahead ran 1 to 3 % faster than 8 or 16 (16 lanes: alike).
constexpr std::size_t prefetch_distance = 4 * block_size;

X16_INLINE void prefetch(const void* p, std::size_t ahead) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + ahead),
                 _MM_HINT_T0);
}

// The read positions of G groups' lanes over packed words (see PackedLanes), taken from the lanes
// and written back to them when done. A block is 32 bytes of low halves, so the prefetch distance
// covers twice the blocks of whole ones; the high bits move 2 bytes a block and are left to the
// hardware.
template <int G>
class PackedCursor {
  public:
    static constexpr int L = 16 * G;
    explicit PackedCursor(PackedLanes<L>& lanes) : lanes_(lanes) {
        for (int i = 0; i < L; ++i) {
            low_[i] = lanes.low[i];
            high_[i] = lanes.high[i];
        }
    }
    ~PackedCursor() {
        for (int i = 0; i < L; ++i) {
            lanes_.low[i] = low_[i];
            lanes_.high[i] = high_[i];
        }
    }
    PackedCursor(const PackedCursor&) = delete;
    PackedCursor& operator=(const PackedCursor&) = delete;

    X16_INLINE void prefetch_ahead() const {
        for (int i = 0; i < L; ++i) prefetch(low_[i], prefetch_distance);
    }
    X16_INLINE void advance() {
        for (int i = 0; i < L; ++i) {
            low_[i] += 16 * lanes_.step[i];
            high_[i] += lanes_.step[i];
        }
    }
    X16_INLINE const std::uint16_t* low(int lane) const { return low_[lane]; }
    X16_INLINE const std::uint16_t* high(int lane) const { return high_[lane]; }

  private:
    PackedLanes<L>& lanes_;
    const std::uint16_t* low_[L];
    const std::uint16_t* high_[L];
};

// G groups of 16 lanes, their states in h, over nblocks blocks from `blocks`: before each block,
// blocks.begin_block(blocks left, this one included), then blocks.load(group, w) of each group and
// blocks.advance(). The schedule of two groups lies at blocks.schedule() (see ScheduleRoom).
template <int G, class Blocks>
void compress_groups(Blocks& blocks, std::uint32_t (&h)[8][16 * G], std::size_t nblocks) {
    V state[G][8];
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) state[g][i] = _mm512_load_si512(&h[i][16 * g]);
    for (std::size_t n = 0; n < nblocks; ++n) {
        // Separate streams: the hardware prefetcher alone leaves most block loads missing L1.
        blocks.prefetch_ahead();
        blocks.begin_block(nblocks - n);
        V w[16];
        if constexpr (G == 1) {
            blocks.load(0, w);
            blocks.advance();
            compress_block<G>(state, w);
        } else {
            V* words = blocks.schedule();
            for (int g = 0; g < G; ++g) {
                blocks.load(g, w);
                for (int j = 0; j < 16; ++j) words[schedule_words * g + j] = w[j];
            }
            blocks.advance();
            compress_block<G>(state, words);
        }
    }
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) _mm512_store_si512(&h[i][16 * g], state[g][i]);
}

}  // namespace
}  // namespace corvanex::sha256
