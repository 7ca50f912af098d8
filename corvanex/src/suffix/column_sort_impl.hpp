#pragma once
// The row-structured sort, written once and compiled by each instruction-set variant with its own
// kernels. Everything here has internal linkage, so that no variant's code can stand in for
// another's at link time.
//
// A variant supplies `Kernels` with
//   scan_row(row, has_up, below_head, below_size, head, size): for the 256 suffixes of a row, the
//     head bits (1: not linked to the row above, or no row above) and the cluster sizes counted
//     downwards, from the head bits and sizes of the row below (a 1 there where the suffix below
//     is not linked to this row or does not exist), saturating at 255,
//     and returns whether a size reached the limit;
//   emit_heads(row, start, bits, size, pos, entry): for the heads of a row whose bits are set,
//     in descending position order, writes the positions to pos[] and key << 8 | size to
//     entry[], and returns how many; it may write up to 16 entries past that;
//   copy_less_one(to, from, m): to[j] = from[j] - 1 for j < m; the two never overlap;
//   common_prefix(a, b, limit): the common prefix of the byte strings at a and b, at most limit.

#include <cstdint>
#include <cstring>

#include "suffix/column_sort.hpp"
#include "suffix/suffix_compare.hpp"

namespace corvanex::suffix {
namespace {

// Cluster sizes are counted in bytes and saturate here; a text with longer chains is not a
// history.
constexpr std::uint32_t kSizeLimit = 255;
// Where clusters with equal keys must be sorted together, they are first cut at links whose
// suffixes share fewer bytes than this, so that one weak link does not drag a whole cluster in.
constexpr std::uint32_t kStrongLink = 16;
// Keys are sorted in two halves of 12 bits.
constexpr std::uint32_t kDigits = 1u << 12;

// A head's entry: its key (the first three bytes) << 8 | its cluster size; after the sort, its
// block << 8 | its cluster size.
inline std::uint32_t entry_size(std::uint32_t e) { return e & 0xFF; }
inline std::uint32_t entry_key(std::uint32_t e) { return e >> 8; }

inline std::uint32_t load_u32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The 64 bits of x in reverse order.
inline std::uint64_t reverse_bits(std::uint64_t x) {
    x = __builtin_bswap64(x);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    return x;
}

// The first three bytes of the suffix at row + c, big-endian, shifted up by one byte.
inline std::uint32_t key_at(const std::uint8_t* row, std::uint32_t c) {
    return __builtin_bswap32(load_u32(row + c)) & 0xFFFFFF00u;
}

// Scalar emit_heads, for the portable kernels and the text's last rows.
inline std::uint32_t emit_heads_scalar(const std::uint8_t* row, std::uint32_t start,
                                       const std::uint64_t bits[4], const std::uint8_t* size,
                                       std::uint32_t* pos, std::uint32_t* entry) {
    std::uint32_t count = 0;
    for (int k = 3; k >= 0; --k) {
        for (std::uint64_t m = reverse_bits(bits[k]); m != 0; m &= m - 1) {
            const std::uint32_t c = 64 * static_cast<std::uint32_t>(k) + 63 - __builtin_ctzll(m);
            pos[count] = start + c;
            entry[count] = key_at(row, c) | size[c];
            ++count;
        }
    }
    return count;
}


// Sorts v[0 .. m) by `less`: insertion sort on short runs, then merge passes through tmp[0 .. m).
// Returns false as soon as the comparison budget is spent.
template <class Cmp, class Less>
bool sort_by(std::uint32_t* v, std::uint32_t m, std::uint32_t* tmp, Cmp& cmp, Less less) {
    constexpr std::uint32_t kRun = 8;
    for (std::uint32_t s = 0; s < m; s += kRun) {
        const std::uint32_t e = s + kRun < m ? s + kRun : m;
        for (std::uint32_t i = s + 1; i < e; ++i) {
            const std::uint32_t x = v[i];
            std::uint32_t j = i;
            for (; j > s && less(x, v[j - 1]); --j) v[j] = v[j - 1];
            v[j] = x;
        }
    }
    if (cmp.spent()) return false;
    std::uint32_t* src = v;
    std::uint32_t* dst = tmp;
    for (std::uint32_t width = kRun; width < m; width *= 2) {
        for (std::uint32_t s = 0; s < m; s += 2 * width) {
            const std::uint32_t mid = s + width < m ? s + width : m;
            const std::uint32_t e = s + 2 * width < m ? s + 2 * width : m;
            std::uint32_t i = s, j = mid, o = s;
            while (i < mid && j < e) dst[o++] = less(src[j], src[i]) ? src[j++] : src[i++];
            while (i < mid) dst[o++] = src[i++];
            while (j < e) dst[o++] = src[j++];
        }
        if (cmp.spent()) return false;
        std::uint32_t* const t = src;
        src = dst;
        dst = t;
    }
    if (src != v) std::memcpy(v, src, m * sizeof *v);
    return true;
}

template <class Cmp>
bool sort_suffixes(std::uint32_t* v, std::uint32_t m, std::uint32_t* tmp, Cmp& cmp) {
    return sort_by(v, m, tmp, cmp, [&](std::uint32_t a, std::uint32_t b) { return cmp.less(a, b); });
}

template <class Kernels>
class ColumnSort {
public:
    ColumnSort(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa, const ColumnScratch& w)
        : text_(text), n_(n), sa_(sa), w_(w), cmp_(text, n, 64ull * n + (1u << 20)) {}

    bool run() {
        if (n_ == 0) return true;
        count_ = collect_heads();
        if (count_ == 0) return false;
        // The suffix array is written only after the heads are sorted, so it serves as the
        // middle buffer of the radix passes.
        sort_heads(reinterpret_cast<std::uint32_t*>(sa_), w_.tied);
        if (!find_runs(w_.tied)) return false;
        if (!write_blocks()) return false;
        for (std::uint32_t r = 0; r < nruns_; ++r)
            if (!settle_equal_keys(w_.runs[2 * r], w_.runs[2 * r + 1])) return false;
        return true;
    }

private:
    // Heads in descending text order, one row at a time from the bottom: their positions and
    // entries, and the histograms of both halves of the keys; the one of the upper halves also
    // sums the sizes, in its upper 32 bits.
    // Returns the number of heads, or 0 when there are too many or a chain is too long.
    std::uint32_t collect_heads() {
        alignas(64) std::uint8_t size_buf[2][kRowBytes];
        std::uint64_t head_buf[2][4];
        std::uint8_t* below_size = size_buf[0];
        std::uint8_t* size = size_buf[1];
        std::uint64_t* below_head = head_buf[0];
        std::uint64_t* head = head_buf[1];
        std::memset(below_size, 0, kRowBytes);
        for (int k = 0; k < 4; ++k) below_head[k] = ~std::uint64_t{0};

        std::uint32_t* const low = w_.hist;
        std::uint64_t* const high = w_.wide_hist;
        std::memset(low, 0, kDigits * sizeof *low);
        std::memset(high, 0, kDigits * sizeof *high);
        const std::uint32_t n = n_;

        std::uint32_t count = 0;
        bool saturated = false;
        for (std::uint32_t start = (n - 1) / kRowBytes * kRowBytes;; start -= kRowBytes) {
            const std::uint8_t* const row = text_ + start;
            saturated |= Kernels::scan_row(row, start > 0, below_head, below_size, head, size);
            if (count > kMaxHeads) return 0;
            std::uint32_t* const pos = w_.heads + count;
            std::uint32_t* const entry = w_.keys + count;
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
            } else {
                emitted = Kernels::emit_heads(row, start, head, size, pos, entry);
            }
            for (std::uint32_t j = 0; j < emitted; ++j) {
                const std::uint32_t e = entry[j];
                ++low[(e >> 8) & (kDigits - 1)];
                high[e >> 20] += (std::uint64_t{entry_size(e)} << 32) | 1;
            }
            count += emitted;
            std::uint8_t* const t = below_size;
            below_size = size;
            size = t;
            std::uint64_t* const th = below_head;
            below_head = head;
            head = th;
            if (start == 0) break;
        }
        return saturated || count > kMaxHeads ? 0 : count;
    }

    // Head indices by key: two stable counting passes over the 12-bit halves of the keys,
    // through `spare`, into w.order. The first pass's items carry the upper half above the
    // index. The second meets the heads of each upper half in key order, so it also gives each
    // cluster its block (w.keys: block << 8 | size) and finds equal keys, which it marks in
    // `tied` (bit k: head k of the order has the key of head k - 1).
    void sort_heads(std::uint32_t* spare, std::uint64_t* tied) {
        std::uint32_t* const low = w_.hist;
        std::uint32_t* const last_key = w_.hist + kDigits;
        // Per upper half: the next slot of the order in the low 32 bits, the next block in the
        // upper 32.
        std::uint64_t* const next = w_.wide_hist;
        std::uint32_t slot = 0, block = 0, low_sum = 0;
        for (std::uint32_t d = 0; d < kDigits; ++d) {
            const std::uint32_t c = low[d];
            low[d] = low_sum;
            low_sum += c;
            const std::uint64_t h = next[d];
            next[d] = (std::uint64_t{block} << 32) | slot;
            slot += static_cast<std::uint32_t>(h);
            block += static_cast<std::uint32_t>(h >> 32);
            last_key[d] = ~0u;
        }
        std::uint32_t* const order = w_.order;
        std::uint32_t* const keys = w_.keys;
        const std::uint32_t count = count_;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t e = keys[i];
            spare[low[(e >> 8) & (kDigits - 1)]++] = ((e >> 20) << 16) | i;
        }
        std::memset(tied, 0, (count / 64 + 1) * sizeof *tied);
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t item = spare[k];
            const std::uint32_t d = item >> 16;
            const std::uint32_t i = item & 0xFFFF;
            const std::uint32_t e = keys[i];
            const std::uint64_t at_block = next[d];
            next[d] = at_block + ((std::uint64_t{entry_size(e)} << 32) | 1);
            const auto at = static_cast<std::uint32_t>(at_block);
            order[at] = i;
            keys[i] = static_cast<std::uint32_t>(at_block >> 32 << 8) | entry_size(e);
            if (entry_key(e) == last_key[d]) [[unlikely]]
                tied[at / 64] |= std::uint64_t{1} << (at % 64);
            last_key[d] = entry_key(e);
        }
    }

    // Runs of heads with equal keys, from the marks of sort_heads, as (first, count) pairs.
    bool find_runs(const std::uint64_t* tied) {
        std::uint32_t* const runs = w_.runs;
        const std::uint32_t run_cap = ColumnScratch::run_capacity(n_) / 2;
        std::uint32_t nruns = 0;
        for (std::uint32_t word = 0; word <= count_ / 64; ++word) {
            for (std::uint64_t m = tied[word]; m != 0; m &= m - 1) {
                const std::uint32_t k = 64 * word + __builtin_ctzll(m);
                if (nruns > 0 && runs[2 * nruns - 2] + runs[2 * nruns - 1] == k) {
                    ++runs[2 * nruns - 1];
                } else {
                    if (nruns == run_cap) return false;
                    runs[2 * nruns] = k - 1;
                    runs[2 * nruns + 1] = 2;
                    ++nruns;
                }
            }
        }
        nruns_ = nruns;
        return true;
    }

    std::uint32_t size_of(std::uint32_t i) const { return entry_size(w_.keys[i]); }

    // Blocks from right to left, so that a cluster finds the block it inherits already written.
    bool write_blocks() {
        const std::uint32_t* const heads = w_.heads;
        const std::uint32_t* const keys = w_.keys;
        std::int32_t* const sa = sa_;
        // The head met just before, one position to the right if it is p + 1.
        std::uint32_t right_pos = ~0u;
        std::uint32_t right_entry = 0;
        for (std::uint32_t i = 0; i < count_; ++i) {
            const std::uint32_t p = heads[i];
            const std::uint32_t e = keys[i];
            const std::uint32_t m = entry_size(e);
            std::int32_t* const block = sa + (e >> 8);
            if (m == 1) {
                block[0] = static_cast<std::int32_t>(p);
            } else if (right_pos == p + 1 && entry_size(right_entry) == m) {
                Kernels::copy_less_one(block, sa + (right_entry >> 8), m);
            } else if (!sort_cluster(p, m, reinterpret_cast<std::uint32_t*>(block))) {
                return false;
            }
            right_pos = p;
            right_entry = e;
        }
        return true;
    }

    // Writes the members of the cluster at head p (m members, one row apart) to block[0 .. m) in
    // suffix order. Neighbouring members share long prefixes, so those are measured once; two
    // members i < k then share at least the least of the ones between them, and the bytes right
    // there decide unless they are equal too.
    bool sort_cluster(std::uint32_t p, std::uint32_t m, std::uint32_t* block) {
        std::uint32_t link_lcp[kSizeLimit];
        std::uint32_t* const idx = w_.group;
        for (std::uint32_t j = 0; j + 1 < m; ++j)
            link_lcp[j] = cmp_.lcp(p + j * kRowBytes, p + (j + 1) * kRowBytes);
        for (std::uint32_t j = 0; j < m; ++j) idx[j] = j;
        const std::uint8_t* const text = text_;
        const std::uint32_t n = n_;
        auto before = [&](std::uint32_t i, std::uint32_t k) {  // i < k
            std::uint32_t l = link_lcp[i];
            for (std::uint32_t j = i + 1; j < k; ++j) l = link_lcp[j] < l ? link_lcp[j] : l;
            const std::uint32_t a = p + i * kRowBytes;
            const std::uint32_t b = p + k * kRowBytes;
            if (b + l == n) return false;
            if (text[a + l] != text[b + l]) return text[a + l] < text[b + l];
            return cmp_.less(a, b, l + 1);
        };
        auto less = [&](std::uint32_t i, std::uint32_t k) {
            return i < k ? before(i, k) : !before(k, i);
        };
        if (!sort_by(idx, m, w_.group2, cmp_, less)) return false;
        for (std::uint32_t j = 0; j < m; ++j) block[j] = p + idx[j] * kRowBytes;
        return true;
    }

    // Rewrites the block of a run of heads with equal keys, w.order[first .. first + count).
    // The clusters are cut at weak links into units, which go in the order of their first
    // members. A unit stays together unless a member may share more with another unit's first
    // member than with its own: members share at least `shared` bytes with their unit's first
    // one, so the unit reaches every unit whose first member has at least that much in common
    // with its own, and all units whose reaches overlap are sorted together.
    bool settle_equal_keys(std::uint32_t first, std::uint32_t count) {
        const std::uint32_t* const run = w_.order + first;
        const std::uint32_t slot = w_.keys[run[0]] >> 8;
        std::int32_t* const sa = sa_;
        std::uint32_t total = 0;
        bool singles = true;
        for (std::uint32_t k = 0; k < count; ++k) {
            total += size_of(run[k]);
            singles &= size_of(run[k]) == 1;
        }
        constexpr std::uint32_t kInPlace = 16;
        if (singles && count <= kInPlace) {
            // The block holds the heads themselves; they only need sorting in place.
            std::int32_t* const block = sa + slot;
            for (std::uint32_t k = 1; k < count; ++k) {
                const std::int32_t x = block[k];
                std::uint32_t j = k;
                for (; j > 0 && cmp_.less(static_cast<std::uint32_t>(x),
                                          static_cast<std::uint32_t>(block[j - 1]));
                     --j)
                    block[j] = block[j - 1];
                block[j] = x;
            }
            return !cmp_.spent();
        }
        constexpr std::uint32_t kArrays = 11;
        if (kArrays * total > w_.group_capacity) return false;
        std::uint32_t* const g = w_.group;
        std::uint32_t* const unit_pos = g;
        std::uint32_t* const unit_block = g + total;  // its cluster's block, from `slot` on
        std::uint32_t* const unit_cluster = g + 2 * total;  // size of the unit's cluster
        std::uint32_t* const unit_len = g + 3 * total;
        std::uint32_t* const unit_shared = g + 4 * total;
        std::uint32_t* const units = g + 5 * total;
        std::uint32_t* const next_lcp = g + 6 * total;
        std::int32_t* const joined = reinterpret_cast<std::int32_t*>(g + 7 * total);
        std::uint32_t* const old = g + 8 * total;
        std::uint32_t* const members = g + 9 * total;
        std::uint32_t* const scratch = g + 10 * total;

        if (singles) {
            for (std::uint32_t k = 0; k < count; ++k) units[k] = w_.heads[run[k]];
            if (!sort_suffixes(units, count, scratch, cmp_)) return false;
            for (std::uint32_t k = 0; k < count; ++k)
                sa[slot + k] = static_cast<std::int32_t>(units[k]);
            return true;
        }

        std::uint32_t nunits = 0;
        std::uint32_t offset = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t i = run[k];
            const std::uint32_t p = w_.heads[i];
            const std::uint32_t m = size_of(i);
            std::uint32_t shared = ~0u;
            std::uint32_t j0 = 0;
            for (std::uint32_t j = 0; j < m; ++j) {
                if (j + 1 < m) {
                    const std::uint32_t l = cmp_.lcp(p + j * kRowBytes, p + (j + 1) * kRowBytes);
                    if (l >= kStrongLink) {
                        shared = l < shared ? l : shared;
                        continue;
                    }
                }
                unit_pos[nunits] = p + j0 * kRowBytes;
                unit_block[nunits] = offset;
                unit_cluster[nunits] = m;
                unit_len[nunits] = j + 1 - j0;
                unit_shared[nunits] = shared;
                units[nunits] = nunits;
                ++nunits;
                shared = ~0u;
                j0 = j + 1;
            }
            offset += m;
        }
        auto unit_less = [&](std::uint32_t a, std::uint32_t b) {
            return cmp_.less(unit_pos[a], unit_pos[b]);
        };
        if (!sort_by(units, nunits, scratch, cmp_, unit_less)) return false;

        for (std::uint32_t k = 0; k + 1 < nunits; ++k)
            next_lcp[k] = cmp_.lcp(unit_pos[units[k]], unit_pos[units[k + 1]]);
        for (std::uint32_t k = 0; k < nunits; ++k) joined[k] = 0;
        for (std::uint32_t k = 0; k < nunits; ++k) {
            const std::uint32_t shared = unit_shared[units[k]];
            if (shared == ~0u) continue;
            std::uint32_t lo = k, hi = k;
            while (lo > 0 && next_lcp[lo - 1] >= shared) --lo;
            while (hi + 1 < nunits && next_lcp[hi] >= shared) ++hi;
            cmp_.charge(hi - lo);
            joined[lo] += 1;
            joined[hi] -= 1;
        }
        if (cmp_.spent()) return false;
        for (std::uint32_t k = 1; k < nunits; ++k) joined[k] += joined[k - 1];

        // The block as the main pass wrote it: each cluster's members in their own order.
        std::memcpy(old, sa + slot, total * sizeof *old);
        std::int32_t* out = sa + slot;
        for (std::uint32_t k = 0; k < nunits;) {
            std::uint32_t e = k + 1;
            while (e < nunits && joined[e - 1] > 0) ++e;
            if (e == k + 1) {
                const std::uint32_t u = units[k];
                const std::uint32_t lo = unit_pos[u];
                const std::uint32_t hi = lo + unit_len[u] * kRowBytes;
                const std::uint32_t* const block = old + unit_block[u];
                const std::uint32_t m = unit_cluster[u];
                for (std::uint32_t j = 0; j < m; ++j)
                    if (block[j] >= lo && block[j] < hi) *out++ = static_cast<std::int32_t>(block[j]);
            } else {
                std::uint32_t m = 0;
                for (std::uint32_t t = k; t < e; ++t) {
                    const std::uint32_t u = units[t];
                    for (std::uint32_t j = 0; j < unit_len[u]; ++j)
                        members[m++] = unit_pos[u] + j * kRowBytes;
                }
                if (!sort_suffixes(members, m, scratch, cmp_)) return false;
                for (std::uint32_t t = 0; t < m; ++t) *out++ = static_cast<std::int32_t>(members[t]);
            }
            k = e;
        }
        return true;
    }

    const std::uint8_t* text_;
    std::uint32_t n_;
    std::int32_t* sa_;
    const ColumnScratch& w_;
    SuffixComparer<Kernels> cmp_;
    std::uint32_t count_ = 0;
    std::uint32_t nruns_ = 0;
};

}  // namespace
}  // namespace corvanex::suffix
