// SHA-256 with AVX-512 on zmm registers: one message per 32-bit lane, in one group of 16 lanes or
// two groups side by side (32 lanes). Rotations are vprold, and Ch, Maj and every three-way XOR
// are one vpternlogd each. Two groups run each round step by step together: one group's rounds
// wait on each other (two cycles per vector operation on Zen 5), and the second group fills those
// waits; on Zen 5, with all lanes busy and the blocks in L3, it hashes some 20 % more bytes per
// second than one group (7.5 to 7.8 GB/s against 6.3).
//
// This file is compiled with AVX-512 flags; it is called only after the CPU check. It must not
// define or instantiate inline functions shared with other files (everything is file-local).

#include <immintrin.h>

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
// round_in_memory). Pinned, the groupings made the 16-lane kernel 14 % faster on Zen 5 and the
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

// G groups whose schedules stay in memory, 16 words a group at w + 16 * group. In registers, two
// groups' states and schedules are 48 live vectors for 32 registers, and GCC spilled and reloaded
// about 100 vectors per 16 rounds; this way only the states and temporaries live in registers, and
// each round loads and stores its schedule words. The barrier after each round keeps the compiler
// from carrying those over in registers again. Measured on Zen 5 over 32 arrays of 275 KB: blocks
// of bytes 8 % faster, packed words 2 %; with the blocks already in L1 both ways run alike.
//
// The additions are grouped plainly: t1 = ((h + (w + k)) + Ch) + Sigma1, e = d + t1 and
// a = t1 + (Sigma0 + Maj). The groups go step by step together, each step of the round (the
// schedule word, then t1, e, the sum of Sigma0 and Maj, a) for every group before the next. Zen 5
// hands a vector operation to a pipe when it enters the scheduler, and a round of one group after a
// round of the other left pipes idle while others had a queue: step by step, the 32-lane kernel ran
// some 3 % faster over bytes and over packed words.
template <int I, bool Expand, int G>
X16_INLINE void round_in_memory(V (&state)[G][8], V* w, const std::uint32_t* k) {
    constexpr int A = (8 - I % 8) & 7;
    constexpr int B = (A + 1) & 7, C = (A + 2) & 7, D = (A + 3) & 7, E = (A + 4) & 7;
    constexpr int F = (A + 5) & 7, Gv = (A + 6) & 7, H = (A + 7) & 7;
    V wi[G];
    if constexpr (Expand) {
        V x[G], y[G];
        for (int g = 0; g < G; ++g) x[g] = small_sigma0(w[16 * g + ((I + 1) & 15)]);
        for (int g = 0; g < G; ++g) y[g] = small_sigma1(w[16 * g + ((I + 14) & 15)]);
        for (int g = 0; g < G; ++g) x[g] = add(w[16 * g + I], x[g]);
        for (int g = 0; g < G; ++g) y[g] = add(w[16 * g + ((I + 9) & 15)], y[g]);
        for (int g = 0; g < G; ++g) wi[g] = w[16 * g + I] = add(x[g], y[g]);
    } else {
        for (int g = 0; g < G; ++g) wi[g] = w[16 * g + I];
    }
    const V kv = _mm512_set1_epi32(static_cast<int>(k[I]));
    V t1[G], s1[G], c1[G], t2[G];
    for (int g = 0; g < G; ++g) t1[g] = add(state[g][H], add(wi[g], kv));
    for (int g = 0; g < G; ++g) s1[g] = big_sigma1(state[g][E]);
    for (int g = 0; g < G; ++g) c1[g] = ch(state[g][E], state[g][F], state[g][Gv]);
    for (int g = 0; g < G; ++g) t1[g] = add(pinned(add(t1[g], c1[g])), s1[g]);
    for (int g = 0; g < G; ++g) state[g][D] = add(state[g][D], t1[g]);
    for (int g = 0; g < G; ++g)
        t2[g] = pinned(add(big_sigma0(state[g][A]), maj(state[g][A], state[g][B], state[g][C])));
    for (int g = 0; g < G; ++g) state[g][H] = add(t1[g], t2[g]);
    asm volatile("" ::: "memory");
}

template <bool Expand, int... I>
X16_INLINE void sixteen_rounds(V (&s)[8], V (&w)[16], const std::uint32_t* k,
                               std::integer_sequence<int, I...>) {
    (round<I, Expand>(s, w, k), ...);
}

template <bool Expand, int G, int... I>
X16_INLINE void sixteen_rounds_in_memory(V (&s)[G][8], V* w, const std::uint32_t* k,
                                         std::integer_sequence<int, I...>) {
    (round_in_memory<I, Expand, G>(s, w, k), ...);
}

// Compresses one block per lane: one group with its schedule `w` in registers (V[16]), or G
// groups with theirs in memory (V*, see round_in_memory).
template <int G, class Words>
X16_INLINE void compress_block(V (&state)[G][8], Words& w) {
    V s[G][8];
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) s[g][i] = state[g][i];
    constexpr auto seq = std::make_integer_sequence<int, 16>{};
    const std::uint32_t* k = round_constants;
    if constexpr (std::is_pointer_v<Words>) {
        sixteen_rounds_in_memory<false, G>(s, w, k, seq);
        // The rounds with message expansion run as a loop: unrolled, the block is some 2,000
        // instructions of 6 to 7 bytes per group, and the front end, not the vector units, sets
        // the pace.
#pragma GCC unroll 1
        for (int r = 1; r < 4; ++r) sixteen_rounds_in_memory<true, G>(s, w, k + 16 * r, seq);
    } else {
        static_assert(G == 1);
        sixteen_rounds<false>(s[0], w, k, seq);
#pragma GCC unroll 1
        for (int r = 1; r < 4; ++r) sixteen_rounds<true>(s[0], w, k + 16 * r, seq);
    }
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) state[g][i] = add(state[g][i], s[g][i]);
}

// Room for G groups' schedules, behind a pointer the compiler cannot follow back to it, so that
// it keeps the words in memory.
template <int G>
struct ScheduleBuffer {
    alignas(64) V words[G][16];
    V* get() {
        V* p = &words[0][0];
        asm("" : "+r"(p));
        return p;
    }
};

// Big-endian words within each 32-bit lane.
X16_INLINE V byte_swap(V x) {
    const V mask = _mm512_set4_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203);
    return _mm512_shuffle_epi8(x, mask);
}

// Transposes the 16 x 16 word matrix of one block per lane (r[i]: the block of lane i) so that
// w[j] holds word j of every lane: 32-bit then 64-bit interleaves inside 128-bit quarters, then
// two rounds of quarter shuffles.
X16_INLINE void transpose(const V (&r)[16], V (&w)[16]) {
    V t[16];
    for (int i = 0; i < 8; ++i) {
        t[2 * i] = _mm512_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm512_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
    }
    // u[4g + m], quarter q: word 4q + m of lanes 4g .. 4g + 3.
    V u[16];
    for (int g = 0; g < 4; ++g) {
        u[4 * g + 0] = _mm512_unpacklo_epi64(t[4 * g], t[4 * g + 2]);
        u[4 * g + 1] = _mm512_unpackhi_epi64(t[4 * g], t[4 * g + 2]);
        u[4 * g + 2] = _mm512_unpacklo_epi64(t[4 * g + 1], t[4 * g + 3]);
        u[4 * g + 3] = _mm512_unpackhi_epi64(t[4 * g + 1], t[4 * g + 3]);
    }
    for (int m = 0; m < 4; ++m) {
        const V v0 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0x44);
        const V v1 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0xEE);
        const V v2 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0x44);
        const V v3 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0xEE);
        w[m] = _mm512_shuffle_i32x4(v0, v2, 0x88);
        w[4 + m] = _mm512_shuffle_i32x4(v0, v2, 0xDD);
        w[8 + m] = _mm512_shuffle_i32x4(v1, v3, 0x88);
        w[12 + m] = _mm512_shuffle_i32x4(v1, v3, 0xDD);
    }
}

// Measured on a Xeon with 16 lanes of suffix arrays: 4 to 32 blocks ahead all gain about 15 %.
// On Zen 5 with 32 lanes, 2 or 4 blocks ahead ran 1 to 3 % faster than 8 or 16 (16 lanes: alike).
constexpr std::size_t prefetch_distance = 4 * block_size;

X16_INLINE void prefetch(const void* p, std::size_t ahead) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + ahead),
                 _MM_HINT_T0);
}

// Blocks of bytes: one 64-byte block per lane, loaded whole and transposed.
struct LoadTranspose {
    static X16_INLINE void load(const std::uint8_t* const p[16], V (&w)[16]) {
        V r[16];
        for (int i = 0; i < 16; ++i) r[i] = byte_swap(_mm512_loadu_si512(p[i]));
        transpose(r, w);
    }
};

// Gathers word j of every lane with two 8-element gathers on 64-bit offsets from lane 0.
struct LoadGather {
    static X16_INLINE void load(const std::uint8_t* const p[16], V (&w)[16]) {
        const auto base = reinterpret_cast<std::uintptr_t>(p[0]);
        auto off = [&](int i) {
            return static_cast<long long>(reinterpret_cast<std::uintptr_t>(p[i]) - base);
        };
        const V lo = _mm512_set_epi64(off(7), off(6), off(5), off(4), off(3), off(2), off(1), 0);
        const V hi =
            _mm512_set_epi64(off(15), off(14), off(13), off(12), off(11), off(10), off(9), off(8));
        for (int j = 0; j < 16; ++j) {
            const void* at = p[0] + 4 * j;
            const __m256i a = _mm512_i64gather_epi32(lo, at, 1);
            const __m256i b = _mm512_i64gather_epi32(hi, at, 1);
            w[j] = byte_swap(_mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1));
        }
    }
};

// Blocks of bytes, 64 per lane and block, loaded by Load.
template <class Load, int G>
class ByteBlocks {
  public:
    static constexpr int L = 16 * G;
    explicit ByteBlocks(Lanes<L>& lanes) : lanes_(lanes) {
        for (int i = 0; i < L; ++i) p_[i] = lanes.ptr[i];
    }
    ~ByteBlocks() {
        for (int i = 0; i < L; ++i) lanes_.ptr[i] = p_[i];
    }
    ByteBlocks(const ByteBlocks&) = delete;
    ByteBlocks& operator=(const ByteBlocks&) = delete;

    X16_INLINE void prefetch_ahead() const {
        for (int i = 0; i < L; ++i) prefetch(p_[i], prefetch_distance);
    }
    X16_INLINE void load(int group, V (&w)[16]) const { Load::load(p_ + 16 * group, w); }
    X16_INLINE void advance() {
        for (int i = 0; i < L; ++i) p_[i] += lanes_.step[i];
    }

  private:
    Lanes<L>& lanes_;
    const std::uint8_t* p_[L];
};

// Blocks of packed words (see PackedLanes) for G groups: each lane's 16 low halves widened, bit 16
// set where the block's high bits say, then byte-swapped and transposed like whole blocks.
template <int G>
class PackedBlocks {
  public:
    static constexpr int L = 16 * G;
    explicit PackedBlocks(PackedLanes<L>& lanes) : lanes_(lanes) {
        for (int i = 0; i < L; ++i) {
            low_[i] = lanes.low[i];
            high_[i] = lanes.high[i];
        }
    }
    ~PackedBlocks() {
        for (int i = 0; i < L; ++i) {
            lanes_.low[i] = low_[i];
            lanes_.high[i] = high_[i];
        }
    }
    PackedBlocks(const PackedBlocks&) = delete;
    PackedBlocks& operator=(const PackedBlocks&) = delete;

    // A block is 32 bytes of low halves, so the distance covers twice the blocks of whole ones;
    // the high bits move 2 bytes a block and are left to the hardware.
    X16_INLINE void prefetch_ahead() const {
        for (int i = 0; i < L; ++i) prefetch(low_[i], prefetch_distance);
    }
    X16_INLINE void load(int group, V (&w)[16]) const {
        const V bit16 = _mm512_set1_epi32(0x10000);
        V r[16];
        for (int i = 0; i < 16; ++i) {
            const int lane = 16 * group + i;
            const V x = _mm512_cvtepu16_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low_[lane])));
            r[i] =
                byte_swap(_mm512_mask_or_epi32(x, static_cast<__mmask16>(*high_[lane]), x, bit16));
        }
        transpose(r, w);
    }
    X16_INLINE void advance() {
        for (int i = 0; i < L; ++i) {
            low_[i] += 16 * lanes_.step[i];
            high_[i] += lanes_.step[i];
        }
    }

  private:
    PackedLanes<L>& lanes_;
    const std::uint16_t* low_[L];
    const std::uint16_t* high_[L];
};

// G groups of 16 lanes, their states in h, over nblocks blocks from `blocks`.
template <int G, class Blocks>
void compress_groups(Blocks& blocks, std::uint32_t (&h)[8][16 * G], std::size_t nblocks) {
    V state[G][8];
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) state[g][i] = _mm512_load_si512(&h[i][16 * g]);
    ScheduleBuffer<G> buffer;
    V* const words = buffer.get();
    for (std::size_t n = 0; n < nblocks; ++n) {
        // Separate streams: the hardware prefetcher alone leaves most block loads missing L1.
        blocks.prefetch_ahead();
        V w[16];
        if constexpr (G == 1) {
            blocks.load(0, w);
            blocks.advance();
            compress_block<G>(state, w);
        } else {
            for (int g = 0; g < G; ++g) {
                blocks.load(g, w);
                for (int j = 0; j < 16; ++j) words[16 * g + j] = w[j];
            }
            blocks.advance();
            compress_block<G>(state, words);
        }
    }
    for (int g = 0; g < G; ++g)
        for (int i = 0; i < 8; ++i) _mm512_store_si512(&h[i][16 * g], state[g][i]);
}

template <class Load, int G>
void compress_lanes(Lanes<16 * G>& lanes, std::size_t nblocks) {
    ByteBlocks<Load, G> blocks(lanes);
    compress_groups<G>(blocks, lanes.h, nblocks);
}

template <int G>
void compress_packed_lanes(PackedLanes<16 * G>& lanes, std::size_t nblocks) {
    PackedBlocks<G> blocks(lanes);
    compress_groups<G>(blocks, lanes.h, nblocks);
}

}  // namespace

void compress_x16_avx512(Lanes<16>& lanes, std::size_t nblocks) {
    compress_lanes<LoadTranspose, 1>(lanes, nblocks);
}

void compress_x16_avx512_gather(Lanes<16>& lanes, std::size_t nblocks) {
    compress_lanes<LoadGather, 1>(lanes, nblocks);
}

void compress_x32_avx512(Lanes<32>& lanes, std::size_t nblocks) {
    compress_lanes<LoadTranspose, 2>(lanes, nblocks);
}

void compress_x16_avx512_packed(PackedLanes<16>& lanes, std::size_t nblocks) {
    compress_packed_lanes<1>(lanes, nblocks);
}

void compress_x32_avx512_packed(PackedLanes<32>& lanes, std::size_t nblocks) {
    compress_packed_lanes<2>(lanes, nblocks);
}

void pack_words_avx512(const std::int32_t* words, std::size_t n, std::uint16_t* low,
                       std::uint16_t* high) {
    const V bit16 = _mm512_set1_epi32(0x10000);
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const V x = _mm512_loadu_si512(words + k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + k), _mm512_cvtepi32_epi16(x));
        high[k / 16] = static_cast<std::uint16_t>(_mm512_test_epi32_mask(x, bit16));
    }
    if (k < n) {
        const auto rest = static_cast<__mmask16>((1u << (n - k)) - 1);
        const V x = _mm512_maskz_loadu_epi32(rest, words + k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + k), _mm512_cvtepi32_epi16(x));
        high[k / 16] = static_cast<std::uint16_t>(_mm512_test_epi32_mask(x, bit16));
    }
}

}  // namespace corvanex::sha256
