// SHA-256 over packed words with AVX-512 VBMI on zmm registers (see zmm_rounds.hpp): the rounds of
// zmm_avx512.cpp with a block load that takes fewer shuffles. The 16 lanes' low halves are
// transposed as 64-bit pieces (four words of a lane each), and one vpermt2b per word of the block
// then picks that word of all 16 lanes from two registers, widened to 32 bits and byte-swapped at
// once. Per group and block that is 8 inserts, 8 unpacks, 8 quarter shuffles and 16 vpermt2b,
// against 16 widenings, 16 byte shuffles and 64 transpose steps in zmm_avx512.cpp; the 32-lane
// kernel ran some 3 % faster on Zen 5.
//
// This file is compiled with AVX-512 and VBMI flags; it is called only after the CPU check. It must
// not define or instantiate inline functions shared with other files (everything is file-local).

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sha256/lanes.hpp"
#include "sha256/zmm_rounds.hpp"

namespace corvanex::sha256 {
namespace {

// Lane l of a group of 8 comes at 64-bit piece order(l) of its register after the transpose in
// PackedBlocks::load (the unpacks interleave lanes 0 and 2 before 1 and 3).
constexpr int order(int l) {
    return (l & 4) | (l & 1) << 1 | (l & 2) >> 1;
}

// The vpermt2b indices that make word 4q + e of every lane from the two registers of piece q:
// byte 3 of dword `lane` is the word's low byte and byte 2 its high byte (big-endian); bytes 0
// and 1 are zeroed by the mask.
struct WordIndices {
    alignas(64) std::uint8_t byte[4][64];
};

constexpr WordIndices word_indices() {
    WordIndices t{};
    for (int e = 0; e < 4; ++e)
        for (int lane = 0; lane < 16; ++lane) {
            const int at = 64 * (lane / 8) + 8 * order(lane % 8) + 2 * e;
            t.byte[e][4 * lane + 2] = static_cast<std::uint8_t>(at + 1);
            t.byte[e][4 * lane + 3] = static_cast<std::uint8_t>(at);
        }
    return t;
}

constexpr WordIndices word_index = word_indices();
constexpr __mmask64 word_bytes = 0xCCCCCCCCCCCCCCCCull;

// The vpermt2w indices that take block b's high bits of every lane from the 4 blocks' high bits
// that PackedBlocks keeps (lanes 0 .. 7 in one register, 8 .. 15 in the other, 64 bits a lane):
// into the low 16 bits of dword `lane`; the upper 16 bits take the same and are never read.
struct HighIndices {
    alignas(64) std::uint16_t word[4][32];
};

constexpr HighIndices high_indices() {
    HighIndices t{};
    for (int b = 0; b < 4; ++b)
        for (int lane = 0; lane < 16; ++lane) {
            const auto at = static_cast<std::uint16_t>(4 * lane + b);
            t.word[b][2 * lane] = at;
            t.word[b][2 * lane + 1] = at;
        }
    return t;
}

constexpr HighIndices high_index = high_indices();

// Bit 16 of word j of every lane, given the lanes' 16 high bits of the block in the low half of
// each dword: after the byte swap it is bit 8 of the word, so the high bits are shifted until
// bit j lies there, and one vpternlogd ORs it in.
template <int J>
X16_INLINE V with_bit16(V x, V high) {
    V b = high;
    if constexpr (J < 8) b = _mm512_slli_epi32(high, 8 - J);
    if constexpr (J > 8) b = _mm512_srli_epi32(high, J - 8);
    return _mm512_ternarylogic_epi32(x, b, _mm512_set1_epi32(0x100), 0xF8);  // x | (b & 0x100)
}

template <int... J>
X16_INLINE void put_words(const V (&t)[2][4], V high, V (&w)[16], const WordIndices& wi,
                          std::integer_sequence<int, J...>) {
    const V* index = reinterpret_cast<const V*>(wi.byte);
    ((w[J] = with_bit16<J>(
          _mm512_maskz_permutex2var_epi8(word_bytes, t[0][J / 4], index[J % 4], t[1][J / 4]),
          high)),
     ...);
}

// Blocks of packed words (see PackedLanes) for G groups. The high bits of a lane's next 4 blocks
// are 8 consecutive bytes: begin_block reads them with one load a lane whenever every lane has 4
// blocks left, one block's 2 bytes otherwise, and load picks the block's 16 bits of every lane
// with one vpermt2w. An idle lane reads 8 bytes at its one place, whose contents do not matter.
//
// The index tables and the high bits follow the schedule (see ScheduleRoom). With the tables read
// from their constants, the 32-lane kernel ran 6 to 8 % slower than with the plain load.
template <int G>
class PackedBlocks : public ScheduleRoom<G> {
  public:
    static constexpr int L = 16 * G;
    explicit PackedBlocks(PackedLanes<L>& lanes) : at_(lanes) {}

    // A line holds two blocks' low halves, so every other block prefetches the line 4 blocks ahead
    // of each lane, which comes to every line once; on every block the 32-lane kernel ran 1 to
    // 2 % slower.
    X16_INLINE void prefetch_ahead() const {
        if (!odd_) at_.prefetch_ahead();
    }

    X16_INLINE void begin_block(std::size_t left) {
        if (block_ != blocks_) return;
        blocks_ = left >= 4 ? 4 : 1;
        block_ = 0;
        if (blocks_ == 4) {
            for (int i = 0; i < L; ++i) std::memcpy(&high_[i], at_.high(i), 8);
        } else {
            for (int i = 0; i < L; ++i) high_[i] = *at_.high(i);
        }
    }

    X16_INLINE void load(int group, V (&w)[16]) const {
        // r[p]: the low halves of lanes 2p (bits 0 .. 255) and 2p + 1.
        V r[8];
        for (int p = 0; p < 8; ++p) {
            const auto* a = reinterpret_cast<const __m256i*>(at_.low(16 * group + 2 * p));
            const auto* b = reinterpret_cast<const __m256i*>(at_.low(16 * group + 2 * p + 1));
            r[p] = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(a)),
                                      _mm256_loadu_si256(b), 1);
        }
        // Quarters 0 and 2 of lo[m]: piece 0 of lanes 4m .. 4m + 3, of hi[m]: piece 1; quarters 1
        // and 3: pieces 2 and 3.
        V lo[4], hi[4];
        for (int m = 0; m < 4; ++m) {
            lo[m] = _mm512_unpacklo_epi64(r[2 * m], r[2 * m + 1]);
            hi[m] = _mm512_unpackhi_epi64(r[2 * m], r[2 * m + 1]);
        }
        // t[h][q]: piece q (words 4q .. 4q + 3) of lanes 8h .. 8h + 7, lane l at order(l).
        V t[2][4];
        for (int h = 0; h < 2; ++h) {
            t[h][0] = _mm512_shuffle_i64x2(lo[2 * h], lo[2 * h + 1], 0x88);
            t[h][1] = _mm512_shuffle_i64x2(hi[2 * h], hi[2 * h + 1], 0x88);
            t[h][2] = _mm512_shuffle_i64x2(lo[2 * h], lo[2 * h + 1], 0xDD);
            t[h][3] = _mm512_shuffle_i64x2(hi[2 * h], hi[2 * h + 1], 0xDD);
        }
        const V* bits = reinterpret_cast<const V*>(high_ + 16 * group);
        const V high = _mm512_permutex2var_epi16(
            bits[0], _mm512_load_si512(high_index_.word[block_]), bits[1]);
        put_words(t, high, w, word_index_, std::make_integer_sequence<int, 16>{});
    }

    X16_INLINE void advance() {
        at_.advance();
        ++block_;
        odd_ = !odd_;
    }

  private:
    alignas(64) WordIndices word_index_ = word_index;
    alignas(64) HighIndices high_index_ = high_index;
    alignas(64) std::uint64_t high_[L];
    int block_ = 0, blocks_ = 0;  // the block of high_ up next, of blocks_
    bool odd_ = false;
    PackedCursor<G> at_;
};

template <int G>
void compress_packed_lanes(PackedLanes<16 * G>& lanes, std::size_t nblocks) {
    PackedBlocks<G> blocks(lanes);
    compress_groups<G>(blocks, lanes.h, nblocks);
}

}  // namespace

void compress_x16_avx512vbmi_packed(PackedLanes<16>& lanes, std::size_t nblocks) {
    compress_packed_lanes<1>(lanes, nblocks);
}

void compress_x32_avx512vbmi_packed(PackedLanes<32>& lanes, std::size_t nblocks) {
    compress_packed_lanes<2>(lanes, nblocks);
}

}  // namespace corvanex::sha256
