#pragma once
// The interface of the multi-buffer compression kernels: one independent message per lane, the
// state kept word-major (h[word][lane]) so that a kernel loads each state word as one vector.

#include <cstddef>
#include <cstdint>

namespace corvanex::sha256 {

template <std::size_t L>
struct Lanes {
    static constexpr std::size_t count = L;
    alignas(64) std::uint32_t h[8][L];
    // The next block of each lane and how far the lane moves per block: 64 for a lane at work,
    // 0 for an idle lane, which reads the same block again and whose state is ignored.
    const std::uint8_t* ptr[L];
    std::size_t step[L];
};

// Lanes over packed words (see packed_words.hpp): a block is the next 16 words, from 16 entries of
// `low` and one of `high`, and a lane moves by step blocks per block (1 at work, 0 idle). A kernel
// may read the high entries of the next 4 blocks when every lane has that many left, and so 4
// entries at an idle lane's `high`.
template <std::size_t L>
struct PackedLanes {
    static constexpr std::size_t count = L;
    alignas(64) std::uint32_t h[8][L];
    const std::uint16_t* low[L];
    const std::uint16_t* high[L];
    std::size_t step[L];
};

// The blocks until the first lane at work (left[lane] != 0 blocks to go) comes to the end of its
// run: the least non-zero left[lane]. At least one lane must be at work.
template <std::size_t L>
std::size_t blocks_to_first_end(const std::size_t (&left)[L]) {
    std::size_t n = SIZE_MAX;
    for (std::size_t lane = 0; lane < L; ++lane)
        if (left[lane] != 0 && left[lane] < n) n = left[lane];
    return n;
}

// Compresses `nblocks` blocks in every lane and advances each lane's pointer by nblocks * step.
template <std::size_t L>
using LaneKernel = void (*)(Lanes<L>& lanes, std::size_t nblocks);

// Compresses `nblocks` consecutive blocks of one message.
using BlockKernel = void (*)(std::uint32_t state[8], const std::uint8_t* blocks,
                             std::size_t nblocks);

// x86 kernels; each may run only on a CPU with the features it is built for.
// The message loads differ: a load and transpose of whole blocks, or 32-bit gathers.
void compress_x8_avx2(Lanes<8>& lanes, std::size_t nblocks);             // AVX2
void compress_x8_avx2_gather(Lanes<8>& lanes, std::size_t nblocks);      // AVX2
void compress_x16_avx512(Lanes<16>& lanes, std::size_t nblocks);         // AVX-512 F, BW, VL
void compress_x16_avx512_gather(Lanes<16>& lanes, std::size_t nblocks);  // AVX-512 F, BW, VL
// Two groups of 16 lanes side by side, over bytes or over packed words, and one group over packed
// words.
void compress_x32_avx512(Lanes<32>& lanes, std::size_t nblocks);               // AVX-512 F, BW, VL
void compress_x32_avx512_packed(PackedLanes<32>& lanes, std::size_t nblocks);  // AVX-512 F, BW, VL
void compress_x16_avx512_packed(PackedLanes<16>& lanes, std::size_t nblocks);  // AVX-512 F, BW, VL
// The same over packed words with a block load of fewer shuffles.
void compress_x32_avx512vbmi_packed(PackedLanes<32>& lanes, std::size_t nblocks);  // + VBMI
void compress_x16_avx512vbmi_packed(PackedLanes<16>& lanes, std::size_t nblocks);  // + VBMI
// Packs words as pack_words does (packed_words.hpp).
void pack_words_avx512(const std::int32_t* words, std::size_t n, std::uint16_t* low,
                       std::uint16_t* high);  // AVX-512 F, BW, VL
// The same on ymm registers only: one group of 8 lanes, or two groups side by side.
void compress_x8_avx512vl(Lanes<8>& lanes, std::size_t nblocks);    // AVX-512 F, BW, VL
void compress_x16_avx512vl(Lanes<16>& lanes, std::size_t nblocks);  // AVX-512 F, BW, VL
// The SHA instructions: one message, or the rounds of 2, 4 or 8 messages interleaved.
void compress_shani(std::uint32_t state[8], const std::uint8_t* blocks,
                    std::size_t nblocks);                      // SHA, SSE4.1
void compress_x2_shani(Lanes<2>& lanes, std::size_t nblocks);  // SHA, SSE4.1
void compress_x4_shani(Lanes<4>& lanes, std::size_t nblocks);  // SHA, SSE4.1
void compress_x8_shani(Lanes<8>& lanes, std::size_t nblocks);  // SHA, SSE4.1

}  // namespace corvanex::sha256
