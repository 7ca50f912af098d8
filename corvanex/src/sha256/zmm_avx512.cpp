// SHA-256 with AVX-512 F, BW and VL on zmm registers (see zmm_rounds.hpp): blocks of bytes loaded
// whole and transposed or gathered, and packed words widened lane by lane and transposed.
//
// This file is compiled with AVX-512 flags; it is called only after the CPU check. It must not
// define or instantiate inline functions shared with other files (everything is file-local).

#include <immintrin.h>

#include <cstdint>

#include "sha256/lanes.hpp"
#include "sha256/zmm_rounds.hpp"

namespace corvanex::sha256 {
namespace {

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
class ByteBlocks : public ScheduleRoom<G> {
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
    X16_INLINE void begin_block(std::size_t) {}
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
class PackedBlocks : public ScheduleRoom<G>, public PackedCursor<G> {
  public:
    using PackedCursor<G>::PackedCursor;

    X16_INLINE void begin_block(std::size_t) {}
    X16_INLINE void load(int group, V (&w)[16]) const {
        const V bit16 = _mm512_set1_epi32(0x10000);
        V r[16];
        for (int i = 0; i < 16; ++i) {
            const int lane = 16 * group + i;
            const V x = _mm512_cvtepu16_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(this->low(lane))));
            r[i] = byte_swap(
                _mm512_mask_or_epi32(x, static_cast<__mmask16>(*this->high(lane)), x, bit16));
        }
        transpose(r, w);
    }
};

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
