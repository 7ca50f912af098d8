#pragma once
// Phase 3 of the row-structured sort: the suffix array from front to back, each head's cluster
// in its chain's order of rows, with the runs of heads whose keys are equal noted for phase 4.
// File-local, like the rest of that sort.

#include <cstdint>
#include <cstring>

#include "suffix/column_kernels.hpp"
#include "suffix/column_sort.hpp"
#include "suffix/head_item.hpp"

namespace corvanex::suffix {
namespace {

// A run of heads with equal keys: w.items[first .. first + count), whose block starts at
// sa[block].
struct TieRun {
    std::uint32_t first;
    std::uint32_t count;
    std::uint32_t block;
};
static_assert(sizeof(TieRun) == 3 * sizeof(std::uint32_t));

// The runs of heads with equal keys that write_blocks found.
inline TieRun* tie_runs(const ColumnScratch& w) {
    return reinterpret_cast<TieRun*>(w.runs);
}

// Writes the suffix array sa[0 .. n) from the heads w.items[0 .. count), count >= 1, and the
// orders of rows w.rows, with the runs of heads with equal keys listed in tie_runs(w) and their
// number in nruns; false when they are too many.
//
// Which heads have the key of the one before follows no pattern and is known late, so the
// writes only note it, as one bit per head, next to where each block starts; the runs are
// gathered from those bits afterwards. Blocks longer than 16 are finished afterwards too. All
// this goes to the spare head array, free once the heads are sorted, which has room for two
// words per head and a row more.
template <ColumnKernels Kernels>
bool write_blocks(const ColumnScratch& w, std::uint32_t count, std::int32_t* sa, std::uint32_t n,
                  std::uint32_t& nruns) {
    const std::uint64_t* const sorted = w.items;
    const std::uint32_t* const rows = w.rows;
    // While this many entries are left, a block may be written in whole vectors.
    constexpr std::uint32_t kRoom = kSizeLimit + 1 + 8;
    // block[k]: where head k's block starts. Bit k - 1 of tied[]: whether head k has the key of
    // head k - 1.
    auto* const block = reinterpret_cast<std::uint32_t*>(w.spare);
    const std::uint32_t groups = (count + 7) / 8;
    auto* const tied = reinterpret_cast<std::uint8_t*>(block + count + 8);
    // The groups of eight heads in which place_eight left out entries from 16 on: their first
    // head << 8 | those heads' bits.
    auto* const big = reinterpret_cast<std::uint32_t*>(tied + (groups + 8 + 3) / 4 * 4);
    std::uint32_t nbig = 0;
    std::uint32_t at = 0;
    // One head, written in vectors if there is room.
    auto place_one = [&](std::uint32_t k) {
        const std::uint64_t x = sorted[k];
        if (k > 0) {
            const auto bit = static_cast<std::uint32_t>(item_key(x) == item_key(sorted[k - 1]));
            tied[(k - 1) / 8] |= static_cast<std::uint8_t>(bit << ((k - 1) % 8));
        }
        block[k] = at;
        if (at + kRoom <= n) {
            Kernels::place_members(sa + at, rows + item_chain(x), item_size(x), item_pos(x));
        } else {
            const std::uint32_t* const order = rows + item_chain(x);
            const std::uint32_t p = item_pos(x);
            for (std::uint32_t j = 0; j < item_size(x); ++j)
                sa[at + j] = static_cast<std::int32_t>(p + order[j]);
        }
        at += item_size(x);
    };
    place_one(0);
    std::uint32_t k = 1;
    while (k + 8 <= count) {
        // The array is cold when the sort starts; the stores would wait for its lines. The
        // heads, one line per eight, come from the last radix pass's scattered writes.
        __builtin_prefetch(sa + at + 512, 1, 3);
        __builtin_prefetch(sa + at + 528, 1, 3);
        __builtin_prefetch(sorted + k + 64);
        std::uint32_t flags = 0;
        if (!Kernels::place_eight(sa, rows, sorted + k, n, at, flags, block + k)) break;
        tied[(k - 1) / 8] = static_cast<std::uint8_t>(flags);
        big[nbig] = k << 8 | flags >> 8;
        nbig += static_cast<std::uint32_t>(flags > 0xFF);
        k += 8;
    }
    // The bytes that the gathering of the runs reads, up to a whole word past the last group.
    for (std::uint32_t g = (k - 1) / 8; g < groups + 8; ++g) tied[g] = 0;
    for (; k < count; ++k) place_one(k);
    // The rest of the long blocks, exactly: the blocks after them are written.
    for (std::uint32_t b = 0; b < nbig; ++b) {
        for (std::uint32_t bits = big[b] & 0xFF; bits != 0; bits &= bits - 1) {
            const std::uint32_t h = (big[b] >> 8) + static_cast<std::uint32_t>(__builtin_ctz(bits));
            const std::uint64_t x = sorted[h];
            Kernels::place_tail(sa + block[h] + 16, rows + item_chain(x) + 16, item_size(x) - 16,
                                item_pos(x));
        }
    }

    // The runs, from the bits, eight bytes at a time: consecutive tied heads share one.
    TieRun* const runs = tie_runs(w);
    const std::uint32_t capacity = ColumnScratch::run_capacity(n) / 3;
    std::uint32_t r = 0;
    std::uint32_t run_end = ~0u;
    TieRun cur{0, 0, 0};
    for (std::uint32_t g = 0; g < groups; g += 8) {
        std::uint64_t word;
        std::memcpy(&word, tied + g, sizeof word);
        // One run of set bits at a time: heads h .. h + len - 1 have the key of the one before.
        while (word != 0) {
            const std::uint64_t low = word & (~word + 1);
            const std::uint64_t rest = word & (word + low);
            const auto len = static_cast<std::uint32_t>(__builtin_popcountll(word ^ rest));
            const std::uint32_t h = 8 * g + 1 + static_cast<std::uint32_t>(__builtin_ctzll(word));
            word = rest;
            const bool fresh = h != run_end;
            r += static_cast<std::uint32_t>(fresh);
            if (r > capacity) [[unlikely]]
                return false;
            cur.first = fresh ? h - 1 : cur.first;
            cur.count = fresh ? len + 1 : cur.count + len;
            cur.block = fresh ? block[h - 1] : cur.block;
            runs[r - 1] = cur;
            run_end = h + len;
        }
    }
    nruns = r;
    return true;
}

}  // namespace
}  // namespace corvanex::suffix
