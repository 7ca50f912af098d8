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

// A piece of a cluster whose members, one row apart, all have the same word (see TieWords).
struct Unit {
    std::uint64_t word;
    std::uint32_t pos;      // its first member
    std::uint32_t block;    // where its cluster's members start in the run's block
    std::uint32_t cluster;  // its cluster's size
    std::uint32_t len;      // its members
};

// The arrays that settling a run of heads with clusters of `total` members works in, cut from
// the scratch's group (kGroupWords per member and a cluster's worth more) and group2 (two Keyed
// per member).
struct RunScratch {
    Unit* units;
    std::uint32_t* order;    // the units in the order of their words
    std::uint32_t* old;      // the run's block as write_blocks left it
    std::uint32_t* members;  // the members of the units that share a word
    Keyed* keyed;

    static constexpr std::uint32_t kGroupWords = (sizeof(Unit) + sizeof(std::uint32_t)) / 4 + 2;
    static_assert(2 * sizeof(Keyed) <= kGroupWords * sizeof(std::uint32_t));

    static bool fits(const ColumnScratch& w, std::uint32_t total) {
        return kGroupWords * total + kSizeLimit <= w.group_capacity;
    }
    RunScratch(const ColumnScratch& w, std::uint32_t total)
        : units(reinterpret_cast<Unit*>(w.group)),
          order(reinterpret_cast<std::uint32_t*>(units + total)),
          old(order + total),
          members(old + total),
          keyed(reinterpret_cast<Keyed*>(w.group2)) {}
};

// Units that share a word are merged one into the others up to this many, sorted together
// above.
constexpr std::uint32_t kMergedUnits = 4;

static_assert(kFewHeads <= kSinglesLimit);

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
        if (count <= kFewHeads &&
            Kernels::place_singles(run, count, text_, cmp_.size(), sa + slot)) {
            // The other runs of a few single heads, nearly all: their block holds the heads
            // themselves, which their words, all different, put in order.
            cmp_.charge(16 * count);
            return !cmp_.spent();
        }
        std::uint32_t total = 0;
        for (std::uint32_t k = 0; k < count; ++k) total += item_size(run[k]);
        if (count <= kFewHeads && total == count) {
            // The few whose words are not all different, or that end the text: sorted in place
            // by comparison.
            cmp_.charge(16 * count);
            Keyed k[kFewHeads];
            for (std::uint32_t j = 0; j < count; ++j) k[j] = words.keyed(cmp_, item_pos(run[j]), 0);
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
        if (!RunScratch::fits(w_, total)) return false;
        const RunScratch s(w_, total);
        if (total == count) {
            // Heads with equal keys come in descending positions: where one follows the head
            // right of it, its word follows from that one's.
            s.keyed[0] = words.keyed(cmp_, item_pos(run[0]), 0);
            for (std::uint32_t k = 1; k < count; ++k) {
                const std::uint32_t p = item_pos(run[k]);
                const Keyed& right = s.keyed[k - 1];
                s.keyed[k] = p + 1 == right.pos ? words.keyed_left(cmp_, p, right.next, 0)
                                                : words.keyed(cmp_, p, 0);
            }
            if (!sort_keyed<Kernels>(s.keyed, count, s.keyed + count, words, cmp_)) return false;
            for (std::uint32_t k = 0; k < count; ++k)
                sa[slot + k] = static_cast<std::int32_t>(s.keyed[k].pos);
            return true;
        }
        return settle_clusters(run, count, total, slot, words, s);
    }

    // A run with clusters, w.items[first .. first + count) with `total` members, whose block
    // starts at sa[slot]. The clusters are cut into units of one word each, which go in the
    // order of their words. Where a unit's word is its own, its members follow each other in
    // their cluster's order; the members of units that share a word are compared.
    bool settle_clusters(const std::uint64_t* run, std::uint32_t count, std::uint32_t total,
                         std::uint32_t slot, const TieWords& words, const RunScratch& s) {
        const std::uint32_t nunits = cut_units(run, count, words, s.units);
        if (nunits == 2 && count == 2 && s.units[0].word != s.units[1].word) {
            // Most runs with clusters: two clusters of one word each, in order or swapped.
            cmp_.charge(16 * std::uint64_t{total});
            if (s.units[0].word < s.units[1].word) return !cmp_.spent();
            const std::uint32_t first = s.units[0].cluster, second = s.units[1].cluster;
            std::memcpy(s.old, sa_ + slot, first * sizeof *s.old);
            std::memmove(sa_ + slot, sa_ + slot + first, second * sizeof *sa_);
            std::memcpy(sa_ + slot + second, s.old, first * sizeof *s.old);
            return !cmp_.spent();
        }
        for (std::uint32_t k = 0; k < nunits; ++k)
            s.keyed[k] = Keyed{s.units[k].word, s.units[k].pos, k};
        cmp_.charge(16 * std::uint64_t{total});
        if (!order_words<Kernels>(s.keyed, nunits, s.keyed + nunits, cmp_)) return false;
        for (std::uint32_t k = 0; k < nunits; ++k) s.order[k] = s.keyed[k].tag;

        // The block as write_blocks left it: each cluster's members in their own order.
        std::memcpy(s.old, sa_ + slot, total * sizeof *s.old);
        std::int32_t* out = sa_ + slot;
        for (std::uint32_t k = 0; k < nunits;) {
            const std::uint64_t word = s.units[s.order[k]].word;
            std::uint32_t e = k + 1;
            while (e < nunits && s.units[s.order[e]].word == word) ++e;
            if (e == k + 1) {
                // A unit of its own word: its members in its cluster's order. Which members
                // belong to it follows no pattern: each is written, and kept if it does, except
                // by the run's last unit, which must not write past the run's block.
                const Unit& u = s.units[s.order[k]];
                if (e < nunits) {
                    out = take_members(u, s.old, out);
                } else {
                    const std::uint32_t lo = u.pos;
                    const std::uint32_t hi = lo + u.len * kRowBytes;
                    const std::uint32_t* const block = s.old + u.block;
                    for (std::uint32_t j = 0; j < u.cluster; ++j)
                        if (block[j] - lo < hi - lo) *out++ = static_cast<std::int32_t>(block[j]);
                }
            } else {
                const std::uint32_t m = e - k <= kMergedUnits
                                            ? merge_units(s, k, e, word, words, total)
                                            : sort_units(s, k, e, word, words);
                if (m == 0) return false;
                for (std::uint32_t j = 0; j < m; ++j)
                    *out++ = static_cast<std::int32_t>(s.keyed[j].pos);
            }
            k = e;
        }
        return !cmp_.spent();
    }

    // The members of the units s.order[k .. e), which share a word, in suffix order to s.keyed
    // on; returns how many, or 0 when the budget is spent. Each unit's members are in order
    // already: they are merged into the others one unit at a time, comparing only members of
    // different units, which share less than those of one unit.
    std::uint32_t merge_units(const RunScratch& s, std::uint32_t k, std::uint32_t e,
                              std::uint64_t word, const TieWords& words, std::uint32_t total) {
        auto* const members = reinterpret_cast<std::int32_t*>(s.members);
        Keyed* done = s.keyed;
        Keyed* next = s.keyed + total;
        std::uint32_t m = 0;
        for (std::uint32_t t = k; t < e; ++t) {
            const auto c = static_cast<std::uint32_t>(
                take_members(s.units[s.order[t]], s.old, members) - members);
            std::uint32_t i = 0, j = 0, o = 0;
            while (i < m && j < c) {
                const Keyed x{word, static_cast<std::uint32_t>(members[j]), 0};
                if (words.less(cmp_, x, done[i])) {
                    next[o++] = x;
                    ++j;
                } else {
                    next[o++] = done[i++];
                }
            }
            for (; i < m; ++i) next[o++] = done[i];
            for (; j < c; ++j) next[o++] = Keyed{word, static_cast<std::uint32_t>(members[j]), 0};
            Keyed* const t2 = done;
            done = next;
            next = t2;
            m = o;
        }
        if (done != s.keyed) std::memcpy(s.keyed, done, m * sizeof *done);
        return cmp_.spent() ? 0 : m;
    }

    // The same by sorting all their members, for many units.
    std::uint32_t sort_units(const RunScratch& s, std::uint32_t k, std::uint32_t e,
                             std::uint64_t word, const TieWords& words) {
        // The members array has room for the entries written past them.
        std::int32_t* const members = reinterpret_cast<std::int32_t*>(s.members);
        std::int32_t* end = members;
        for (std::uint32_t t = k; t < e; ++t) end = take_members(s.units[s.order[t]], s.old, end);
        const auto m = static_cast<std::uint32_t>(end - members);
        for (std::uint32_t j = 0; j < m; ++j)
            s.keyed[j] = Keyed{word, static_cast<std::uint32_t>(members[j]), 0};
        return merge_keyed(s.keyed, m, s.keyed + m, words, cmp_) ? m : 0;
    }

    // Writes the members of unit u to out on, in its cluster's order in `old`, and returns the
    // end; may write up to the cluster's size past it.
    static std::int32_t* take_members(const Unit& u, const std::uint32_t* old, std::int32_t* out) {
        const std::uint32_t lo = u.pos;
        const std::uint32_t hi = lo + u.len * kRowBytes;
        const std::uint32_t* const block = old + u.block;
        for (std::uint32_t j = 0; j < u.cluster; ++j) {
            *out = static_cast<std::int32_t>(block[j]);
            out += static_cast<std::uint32_t>(block[j] - lo < hi - lo);
        }
        return out;
    }

    // The clusters of the run's heads cut where the word of a member differs from the one
    // before, into units[]; returns how many.
    std::uint32_t cut_units(const std::uint64_t* run, std::uint32_t count, const TieWords& words,
                            Unit* units) {
        // The words of the members of the head before, which stand one position to the right
        // of this head's when it is at p + 1 (heads with equal keys come in descending
        // positions), so that those of this one follow from them.
        std::uint64_t right[kSizeLimit];
        std::uint32_t right_pos = ~0u, right_size = 0;
        std::uint32_t nunits = 0;
        std::uint32_t offset = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t p = item_pos(run[k]);
            const std::uint32_t m = item_size(run[k]);
            const std::uint32_t known = p + 1 == right_pos ? (m < right_size ? m : right_size) : 0;
            std::uint64_t word = 0;
            std::uint32_t j0 = 0;
            for (std::uint32_t j = 0; j < m; ++j) {
                const std::uint32_t q = p + j * kRowBytes;
                const std::uint64_t next = j < known ? words.keyed_left(cmp_, q, right[j], 0).next
                                                     : words.keyed(cmp_, q, 0).next;
                right[j] = next;
                if (j == 0 || next == word) {
                    word = next;
                    continue;
                }
                units[nunits++] = Unit{word, p + j0 * kRowBytes, offset, m, j - j0};
                word = next;
                j0 = j;
            }
            units[nunits++] = Unit{word, p + j0 * kRowBytes, offset, m, m - j0};
            right_pos = p;
            right_size = m;
            offset += m;
        }
        return nunits;
    }

    const std::uint8_t* text_;
    std::int32_t* sa_;
    const ColumnScratch& w_;
    SuffixComparer<Kernels>& cmp_;
};

}  // namespace
}  // namespace corvanex::suffix
