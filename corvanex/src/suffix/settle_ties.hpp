#pragma once
// Phase 4 of the row-structured sort: the runs of heads with equal keys, which write_blocks left
// in the order of their positions, put in suffix order by direct comparison. File-local, like
// the rest of that sort.

#include <cstdint>
#include <cstring>

#include "suffix/column_kernels.hpp"
#include "suffix/column_sort.hpp"
#include "suffix/head_item.hpp"
#include "suffix/suffix_compare.hpp"
#include "suffix/tie_order.hpp"
#include "suffix/write_blocks.hpp"

namespace corvanex::suffix {
namespace {

// Where clusters with equal keys must be sorted together, they are first cut at links whose
// suffixes share fewer bytes than this, so that one weak link does not drag a whole cluster in.
constexpr std::uint32_t kStrongLink = 16;
// Those lengths, and the ones between units, are measured up to this many bytes: a lower bound
// of what a unit's members share only joins units that could have stayed apart, and sorting
// those together gives the same order.
constexpr std::uint32_t kLinkCap = 32;

// A piece of a cluster cut at its weak links: members one row apart.
struct Unit {
    std::uint32_t pos;      // its first member
    std::uint32_t block;    // where its cluster's members start in the run's block
    std::uint32_t cluster;  // its cluster's size
    std::uint32_t len;      // its members
    std::uint32_t shared;   // what all its members share with the first one; ~0 for one member
};

// A unit in the order of the first members.
struct OrderedUnit {
    std::uint32_t unit;
    // What its first member shares with the next one's, up to kLinkCap.
    std::uint32_t next_lcp;
    // Above 0 when it is sorted together with the next one.
    std::int32_t joined;
};

// The arrays that settling a run of heads with clusters of `total` members works in, cut from
// the scratch's group (kGroupWords per member) and group2 (two Keyed per member).
struct RunScratch {
    Unit* units;
    OrderedUnit* order;
    std::uint32_t* old;      // the run's block as write_blocks left it
    std::uint32_t* members;  // the members of the units sorted together
    Keyed* keyed;

    static constexpr std::uint32_t kGroupWords =
        (sizeof(Unit) + sizeof(OrderedUnit)) / sizeof(std::uint32_t) + 2;
    static_assert(2 * sizeof(Keyed) <= kGroupWords * sizeof(std::uint32_t));

    static bool fits(const ColumnScratch& w, std::uint32_t total) {
        return kGroupWords * total <= w.group_capacity;
    }
    RunScratch(const ColumnScratch& w, std::uint32_t total)
        : units(reinterpret_cast<Unit*>(w.group)),
          order(reinterpret_cast<OrderedUnit*>(units + total)),
          old(reinterpret_cast<std::uint32_t*>(order + total)),
          members(old + total),
          keyed(reinterpret_cast<Keyed*>(w.group2)) {}
};

template <ColumnKernels Kernels>
class TieSettler {
  public:
    TieSettler(const std::uint8_t* text, std::int32_t* sa, const ColumnScratch& w,
               SuffixComparer<Kernels>& cmp)
        : text_(text), sa_(sa), w_(w), cmp_(cmp) {}

    // Settles the first nruns runs of tie_runs(w); false when they take too many comparisons
    // or too much scratch.
    bool run(std::uint32_t nruns) {
        const TieRun* const runs = tie_runs(w_);
        for (std::uint32_t r = 0; r < nruns; ++r) {
            // Most runs are a few heads, whose items, words and block the previous phases left
            // in far caches: fetch those of the next runs while this one is settled.
            if (r + 1 < nruns) {
                const TieRun& after = runs[r + 1];
                const std::uint64_t* const heads = w_.items + after.first;
                __builtin_prefetch(sa_ + after.block, 1, 3);
                __builtin_prefetch(text_ + item_pos(heads[0]));
                __builtin_prefetch(text_ + item_pos(heads[1]));
                if (r + 2 < nruns) __builtin_prefetch(w_.items + runs[r + 2].first);
            }
            if (!settle(runs[r])) return false;
        }
        return true;
    }

  private:
    // Rewrites the block of one run. Runs of single heads are sorted by their words; runs with
    // clusters go through settle_clusters.
    bool settle(const TieRun& tie) {
        const std::uint64_t* const run = w_.items + tie.first;
        const std::uint32_t count = tie.count;
        const std::uint32_t slot = tie.block;
        const TieWords words(item_key(run[0]), count);
        std::int32_t* const sa = sa_;
        if (count == 2 && item_size(run[0]) == 1 && item_size(run[1]) == 1) {
            // Most runs are two single heads.
            const std::uint32_t p0 = item_pos(run[0]), p1 = item_pos(run[1]);
            const Keyed k0 = words.keyed(cmp_, p0, 0), k1 = words.keyed(cmp_, p1, 0);
            cmp_.charge(32);
            const bool swap = words.less(cmp_, k1, k0);
            sa[slot] = static_cast<std::int32_t>(swap ? p1 : p0);
            sa[slot + 1] = static_cast<std::int32_t>(swap ? p0 : p1);
            return !cmp_.spent();
        }
        if (count <= kFewHeads) {
            // The other runs of a few single heads: their block holds the heads themselves, so
            // they only need sorting in place. Their words are read on the way.
            Keyed k[kFewHeads];
            std::uint32_t total = 0;
            for (std::uint32_t j = 0; j < count; ++j) {
                total += item_size(run[j]);
                k[j] = words.keyed(cmp_, item_pos(run[j]), 0);
            }
            if (total == count) {
                cmp_.charge(16 * count);
                // Their words nearly always differ and then give each its place by its rank,
                // without the mispredicted branches of an insertion sort.
                alignas(32) std::uint64_t w[kFewHeads];
                alignas(32) std::uint32_t rank[kFewHeads];
                for (std::uint32_t j = 0; j < count; ++j) w[j] = k[j].next;
                for (std::uint32_t j = count; j % 4 != 0; ++j) w[j] = ~std::uint64_t{0};
                Kernels::rank_words(w, count, rank);
                std::uint32_t places = 0;
                for (std::uint32_t j = 0; j < count; ++j) places |= 1u << rank[j];
                if (places == (1u << count) - 1) [[likely]] {
                    for (std::uint32_t j = 0; j < count; ++j)
                        sa[slot + rank[j]] = static_cast<std::int32_t>(k[j].pos);
                    return !cmp_.spent();
                }
                for (std::uint32_t j = 1; j < count; ++j) {
                    const Keyed x = k[j];
                    std::uint32_t i = j;
                    for (; i > 0 && words.less(cmp_, x, k[i - 1]); --i) k[i] = k[i - 1];
                    k[i] = x;
                }
                for (std::uint32_t j = 0; j < count; ++j)
                    sa[slot + j] = static_cast<std::int32_t>(k[j].pos);
                return !cmp_.spent();
            }
        }
        std::uint32_t total = 0;
        for (std::uint32_t k = 0; k < count; ++k) total += item_size(run[k]);
        if (!RunScratch::fits(w_, total)) return false;
        const RunScratch s(w_, total);
        if (total == count) {
            for (std::uint32_t k = 0; k < count; ++k)
                s.keyed[k] = words.keyed(cmp_, item_pos(run[k]), 0);
            if (!sort_keyed<Kernels>(s.keyed, count, s.keyed + count, words, cmp_)) return false;
            for (std::uint32_t k = 0; k < count; ++k)
                sa[slot + k] = static_cast<std::int32_t>(s.keyed[k].pos);
            return true;
        }
        return settle_clusters(run, count, total, slot, words, s);
    }

    // A run with clusters, w.items[first .. first + count) with `total` members, whose block
    // starts at sa[slot]. The clusters are cut at weak links into units, which go in the order
    // of their first members. A unit stays together unless a member may share more with another
    // unit's first member than with its own: members share at least `shared` bytes with their
    // unit's first one, so the unit reaches every unit whose first member has at least that
    // much in common with its own, and all units whose reaches overlap are sorted together.
    bool settle_clusters(const std::uint64_t* run, std::uint32_t count, std::uint32_t total,
                         std::uint32_t slot, const TieWords& words, const RunScratch& s) {
        const std::uint32_t nunits = cut_units(run, count, s.units);
        for (std::uint32_t k = 0; k < nunits; ++k)
            s.keyed[k] = words.keyed(cmp_, s.units[k].pos, k);
        if (!sort_keyed<Kernels>(s.keyed, nunits, s.keyed + nunits, words, cmp_)) return false;
        for (std::uint32_t k = 0; k < nunits; ++k) s.order[k].unit = s.keyed[k].tag;
        if (!join_reaches(s.units, s.order, nunits)) return false;

        // The block as write_blocks left it: each cluster's members in their own order.
        std::memcpy(s.old, sa_ + slot, total * sizeof *s.old);
        std::int32_t* out = sa_ + slot;
        for (std::uint32_t k = 0; k < nunits;) {
            std::uint32_t e = k + 1;
            while (e < nunits && s.order[e - 1].joined > 0) ++e;
            if (e == k + 1) {
                // A unit on its own: its members in its cluster's order.
                const Unit& u = s.units[s.order[k].unit];
                const std::uint32_t lo = u.pos;
                const std::uint32_t hi = lo + u.len * kRowBytes;
                const std::uint32_t* const block = s.old + u.block;
                // Which members belong to the unit follows no pattern: each is written, and
                // kept if it does, except by the run's last unit, which must not write past
                // the run's block.
                if (e < nunits) {
                    for (std::uint32_t j = 0; j < u.cluster; ++j) {
                        *out = static_cast<std::int32_t>(block[j]);
                        out += static_cast<std::uint32_t>(block[j] - lo < hi - lo);
                    }
                } else {
                    for (std::uint32_t j = 0; j < u.cluster; ++j)
                        if (block[j] - lo < hi - lo) *out++ = static_cast<std::int32_t>(block[j]);
                }
            } else {
                std::uint32_t m = 0;
                for (std::uint32_t t = k; t < e; ++t) {
                    const Unit& u = s.units[s.order[t].unit];
                    for (std::uint32_t j = 0; j < u.len; ++j)
                        s.members[m++] = u.pos + j * kRowBytes;
                }
                if (!sort_suffixes(s.members, m, s.keyed, words, cmp_)) return false;
                for (std::uint32_t t = 0; t < m; ++t)
                    *out++ = static_cast<std::int32_t>(s.members[t]);
            }
            k = e;
        }
        return true;
    }

    // The clusters of the run's heads cut at their weak links, into units[]; returns how many.
    std::uint32_t cut_units(const std::uint64_t* run, std::uint32_t count, Unit* units) {
        std::uint32_t nunits = 0;
        std::uint32_t offset = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t p = item_pos(run[k]);
            const std::uint32_t m = item_size(run[k]);
            std::uint32_t shared = ~0u;
            std::uint32_t j0 = 0;
            for (std::uint32_t j = 0; j < m; ++j) {
                if (j + 1 < m) {
                    const std::uint32_t l =
                        cmp_.lcp(p + j * kRowBytes, p + (j + 1) * kRowBytes, kLinkCap);
                    if (l >= kStrongLink) {
                        shared = l < shared ? l : shared;
                        continue;
                    }
                }
                units[nunits++] = Unit{p + j0 * kRowBytes, offset, m, j + 1 - j0, shared};
                shared = ~0u;
                j0 = j + 1;
            }
            offset += m;
        }
        return nunits;
    }

    // For the units in order[0 .. nunits) (their `unit` set), which of them are sorted together
    // with the next one: those within the reach of a unit of several members.
    bool join_reaches(const Unit* units, OrderedUnit* order, std::uint32_t nunits) {
        for (std::uint32_t k = 0; k + 1 < nunits; ++k)
            order[k].next_lcp =
                cmp_.lcp(units[order[k].unit].pos, units[order[k + 1].unit].pos, kLinkCap);
        for (std::uint32_t k = 0; k < nunits; ++k) order[k].joined = 0;
        for (std::uint32_t k = 0; k < nunits; ++k) {
            const std::uint32_t shared = units[order[k].unit].shared;
            if (shared == ~0u) continue;
            std::uint32_t lo = k, hi = k;
            while (lo > 0 && order[lo - 1].next_lcp >= shared) --lo;
            while (hi + 1 < nunits && order[hi].next_lcp >= shared) ++hi;
            cmp_.charge(hi - lo);
            order[lo].joined += 1;
            order[hi].joined -= 1;
        }
        if (cmp_.spent()) return false;
        for (std::uint32_t k = 1; k < nunits; ++k) order[k].joined += order[k - 1].joined;
        return true;
    }

    const std::uint8_t* text_;
    std::int32_t* sa_;
    const ColumnScratch& w_;
    SuffixComparer<Kernels>& cmp_;
};

}  // namespace
}  // namespace corvanex::suffix
