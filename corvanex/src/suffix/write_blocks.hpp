#pragma once
// Phase 3 of the row-structured sort: the suffix array from front to back, each head's cluster
// in its chain's order of rows, with the runs of heads whose keys are equal noted for phase 4.
// File-local, like the rest of that sort.

#include <cstdint>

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

// The runs of heads with equal keys, as write_blocks meets them, in w.runs.
struct Ties {
    TieRun* runs;
    std::uint32_t capacity;
    std::uint32_t nruns = 0;

    // Head k has the key of head k - 1, whose block starts at `before`; heads come in ascending
    // order. False when the runs are too many.
    bool add(std::uint32_t k, std::uint32_t before) {
        if (nruns > 0 && runs[nruns - 1].first + runs[nruns - 1].count == k) {
            ++runs[nruns - 1].count;
            return true;
        }
        if (nruns == capacity) return false;
        runs[nruns] = TieRun{k - 1, 2, before};
        ++nruns;
        return true;
    }
};

// The runs of heads with equal keys that write_blocks found.
inline TieRun* tie_runs(const ColumnScratch& w) {
    return reinterpret_cast<TieRun*>(w.runs);
}

// Writes the suffix array sa[0 .. n) from the heads w.items[0 .. count), count >= 1, and the
// orders of rows w.rows, with the runs of heads with equal keys listed in tie_runs(w) and their
// number in nruns; false when they are too many.
template <ColumnKernels Kernels>
bool write_blocks(const ColumnScratch& w, std::uint32_t count, std::int32_t* sa, std::uint32_t n,
                  std::uint32_t& nruns) {
    const std::uint64_t* const sorted = w.items;
    const std::uint32_t* const rows = w.rows;
    // While this many entries are left, a block may be written in whole vectors.
    constexpr std::uint32_t kRoom = kSizeLimit + 1 + 8;
    Ties ties{tie_runs(w), ColumnScratch::run_capacity(n) / 3};
    std::uint32_t at = 0;
    // One head, written in vectors if there is room.
    auto place_one = [&](std::uint32_t k) {
        const std::uint64_t x = sorted[k];
        if (k > 0 && item_key(x) == item_key(sorted[k - 1])) [[unlikely]] {
            if (!ties.add(k, at - item_size(sorted[k - 1]))) return false;
        }
        if (at + kRoom <= n) {
            Kernels::place_members(sa + at, rows + item_chain(x), item_size(x), item_pos(x));
        } else {
            const std::uint32_t* const order = rows + item_chain(x);
            const std::uint32_t p = item_pos(x);
            for (std::uint32_t j = 0; j < item_size(x); ++j)
                sa[at + j] = static_cast<std::int32_t>(p + order[j]);
        }
        at += item_size(x);
        return true;
    };
    if (!place_one(0)) return false;
    std::uint32_t k = 1;
    alignas(32) std::uint32_t starts[8];
    while (k + 8 <= count) {
        // The array is cold when the sort starts; the stores would wait for its lines. The
        // heads, one line per eight, come from the last radix pass's scattered writes.
        __builtin_prefetch(sa + at + 512, 1, 3);
        __builtin_prefetch(sa + at + 528, 1, 3);
        __builtin_prefetch(sorted + k + 64);
        const std::uint32_t from = at;
        std::uint32_t tied = 0;
        if (!Kernels::place_eight(sa, rows, sorted + k, n, at, tied, starts)) break;
        for (; tied != 0; tied &= tied - 1) [[unlikely]] {
                const auto j = static_cast<std::uint32_t>(__builtin_ctz(tied));
                if (!ties.add(k + j, j > 0 ? starts[j - 1] : from - item_size(sorted[k - 1])))
                    return false;
            }
        k += 8;
    }
    for (; k < count; ++k)
        if (!place_one(k)) return false;
    nruns = ties.nruns;
    return true;
}

}  // namespace
}  // namespace corvanex::suffix
