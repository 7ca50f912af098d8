#pragma once
// Phase 1 of the row-structured sort: the heads of the text, one row at a time from the bottom,
// packed into items with their chains. File-local, like the rest of that sort.

#include <cstdint>
#include <cstring>

#include "suffix/cluster_order.hpp"
#include "suffix/column_kernels.hpp"
#include "suffix/column_sort.hpp"
#include "suffix/head_item.hpp"
#include "suffix/suffix_compare.hpp"

namespace corvanex::suffix {
namespace {

// Heads in descending text order into w.items. A head whose right neighbour is a head of the
// same size joins that neighbour's chain; any other head of a cluster of two or more starts a
// chain, whose order of rows is found by sorting the cluster (into w.rows); single heads share
// chain 0.
template <ColumnKernels Kernels>
class HeadCollector {
  public:
    HeadCollector(const std::uint8_t* text, std::uint32_t n, const ColumnScratch& w,
                  SuffixComparer<Kernels>& cmp)
        : text_(text), n_(n), w_(w), cmp_(cmp) {}

    // The number of heads, or 0 when there are too many, a chain is too long, or the clusters
    // take too many comparisons.
    std::uint32_t run() {
        // A row's sizes may be read up to 16 bytes past its end (emit_items).
        alignas(64) std::uint8_t size_buf[2][kRowBytes + 64];
        std::uint64_t head_buf[2][4];
        alignas(64) std::uint32_t pos[kRowBytes + 16];
        alignas(64) std::uint32_t entry[kRowBytes + 16];
        std::uint8_t* below_size = size_buf[0];
        std::uint8_t* size = size_buf[1];
        std::uint64_t* below_head = head_buf[0];
        std::uint64_t* head = head_buf[1];
        std::memset(size_buf, 0, sizeof size_buf);
        for (int k = 0; k < 4; ++k) below_head[k] = ~std::uint64_t{0};

        // Chain 0 is that of the clusters of one member.
        w_.rows[0] = 0;
        rows_used_ = 1;
        std::uint64_t* const items = w_.items;
        const std::uint32_t n = n_;

        std::uint32_t count = 0;
        Chain chain;
        bool saturated = false;
        for (std::uint32_t start = (n - 1) / kRowBytes * kRowBytes;; start -= kRowBytes) {
            const std::uint8_t* const row = text_ + start;
            saturated |= Kernels::scan_row(row, start > 0, below_head, below_size, head, size);
            std::uint32_t emitted;
            if (start + kRowBytes + kKeyBytes > n) [[unlikely]] {
                // Past the end nothing exists; the last two suffixes are shorter than a key and
                // never linked, and their keys end in zeros. Both count as heads for the row
                // above, but only real ones are kept.
                std::uint64_t keep[4] = {};
                for (std::uint32_t c = 0; c < kRowBytes; ++c) {
                    const std::uint64_t bit = std::uint64_t{1} << (c % 64);
                    if (start + c + kKeyBytes > n) head[c / 64] |= bit;
                    if (start + c < n) keep[c / 64] |= bit;
                }
                for (int k = 0; k < 4; ++k) keep[k] &= head[k];
                emitted = emit_heads_scalar(row, start, keep, size, pos, entry);
                for (std::uint32_t j = 0; j < emitted; ++j) {
                    if (pos[j] + 1 >= n) entry[j] &= 0xFF0000FFu;
                    if (pos[j] + 2 >= n) entry[j] &= 0xFFFF00FFu;
                }
            } else if constexpr (kFusedItems) {
                if (!add_row_items(row, start, head, size, items, count, chain)) return 0;
                if (count > kMaxHeads) return 0;
                emitted = 0;
            } else {
                emitted = Kernels::emit_heads(row, start, head, size, pos, entry);
            }
            if (emitted != 0) {
                if (count + emitted > kMaxHeads) return 0;
                if constexpr (kFusedItems) {
                    if (!add_heads_scalar(pos, entry, 0, emitted, items + count, chain)) return 0;
                } else {
                    if (!add_heads(pos, entry, emitted, items + count, chain)) return 0;
                }
                count += emitted;
            }
            std::uint8_t* const t = below_size;
            below_size = size;
            size = t;
            std::uint64_t* const th = below_head;
            below_head = head;
            head = th;
            if (start == 0) break;
        }
        return saturated ? 0 : count;
    }

  private:
    // Whether the kernel goes from a row's head bits and sizes straight to the items
    // (emit_items), rather than through emit_heads and link_heads.
    static constexpr bool kFusedItems = FusedHeadKernels<Kernels>;

    // Appends one row's heads (positions and entries, in descending position order) to `items`.
    // Whether a head continues the chain of the head before it does not follow a pattern, so that
    // is computed without branches; only a new chain is rare. The kernel does the runs of heads
    // without a new chain.
    bool add_heads(const std::uint32_t* pos, const std::uint32_t* entry, std::uint32_t count,
                   std::uint64_t* items, Chain& chain) requires SplitHeadKernels<Kernels> {
        std::uint32_t j = 0;
        while (j < count) {
            j += Kernels::link_heads(pos + j, entry + j, count - j, items + j, chain);
            if (j == count) break;
            const std::uint32_t end = j + 8 < count ? j + 8 : count;
            if (!add_heads_scalar(pos, entry, j, end, items, chain)) return false;
            j = end;
        }
        return true;
    }

    [[gnu::noinline]] bool add_heads_scalar(const std::uint32_t* pos, const std::uint32_t* entry,
                                            std::uint32_t first, std::uint32_t end,
                                            std::uint64_t* items, Chain& chain) {
        std::uint32_t right_pos = chain.pos, right_size = chain.size, right_root = chain.root;
        for (std::uint32_t j = first; j < end; ++j) {
            const std::uint32_t p = pos[j];
            const std::uint32_t e = entry[j];
            const std::uint32_t m = entry_size(e);
            const std::uint32_t key = entry_key(e);
            const std::uint32_t same = static_cast<std::uint32_t>(right_pos == p + 1) &
                                       static_cast<std::uint32_t>(right_size == m);
            std::uint32_t root = right_root & (0u - same);
            std::uint32_t fresh = static_cast<std::uint32_t>(m > 1) & (same ^ 1u);
            // Keeps the compiler from testing the two conditions by two branches, the first of
            // which would be mispredicted half the time.
            asm("" : "+r"(fresh));
            if (fresh != 0) [[unlikely]] {
                root = start_chain(p, m);
                if (root == 0) return false;
            }
            right_pos = p;
            right_size = m;
            right_root = root;
            items[j] = make_item(key, p, m, root);
        }
        chain = Chain{right_pos, right_size, right_root};
        return true;
    }

    // The chain of the cluster of m > 1 members at head p: its order of rows, appended to
    // w.rows. Returns where that starts, or 0 when the rows are full or the budget is spent.
    [[gnu::noinline]] std::uint32_t start_chain(std::uint32_t p, std::uint32_t m) {
        if (rows_used_ + m > kMaxChainRows) return 0;
        const std::uint32_t root = rows_used_;
        if (!order_cluster<Kernels>(text_, n_, cmp_, p, m, w_.rows + root, w_.group, w_.group2))
            return 0;
        rows_used_ += m;
        return root;
    }

    // One row's heads appended to items[count ...] by emit_items. count may end up past
    // kMaxHeads (the caller tells); items has room for a row more.
    bool add_row_items(const std::uint8_t* row, std::uint32_t start, const std::uint64_t head[4],
                       const std::uint8_t* size, std::uint64_t* items, std::uint32_t& count,
                       Chain& chain) requires FusedHeadKernels<Kernels> {
        return Kernels::emit_items(
            row, start, head, size, items, count, chain,
            [this](std::uint32_t p, std::uint32_t m) { return start_chain(p, m); });
    }

    const std::uint8_t* text_;
    std::uint32_t n_;
    const ColumnScratch& w_;
    SuffixComparer<Kernels>& cmp_;
    // Entries of w.rows taken by the chains' orders of rows.
    std::uint32_t rows_used_ = 0;
};

}  // namespace
}  // namespace corvanex::suffix
