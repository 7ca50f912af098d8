#include "suffix/column_sort.hpp"

#include <cstring>

#include "suffix/compare.hpp"

namespace corvanex::suffix {
namespace {

// Cluster sizes are counted in bytes and saturate here; a text with longer chains is not a
// history.
constexpr std::uint8_t kSizeLimit = 255;
// Where clusters with equal keys must be sorted together, they are first cut at links whose
// suffixes share fewer bytes than this, so that one weak link does not drag a whole cluster in.
constexpr std::uint32_t kStrongLink = 16;

// Heads in descending text order, one row at a time from the bottom: their positions, keys and
// cluster sizes, and the histograms of the three key bytes. Returns the number of heads, or 0
// when there are too many or a chain is too long.
std::uint32_t collect_heads(const std::uint8_t* text, std::uint32_t n, const ColumnScratch& w) {
    alignas(64) std::uint8_t link_below[kRowBytes] = {};
    alignas(64) std::uint8_t size_below[kRowBytes] = {};
    alignas(64) std::uint8_t link[kRowBytes];
    alignas(64) std::uint8_t size[kRowBytes];
    std::uint32_t* const heads = w.heads;
    std::uint32_t* const keys = w.keys;
    std::uint8_t* const hsize = w.hsize;
    std::uint32_t* const h0 = w.hist;
    std::uint32_t* const h1 = w.hist + 256;
    std::uint32_t* const h2 = w.hist + 512;
    std::memset(w.hist, 0, 3 * 256 * sizeof *w.hist);

    std::uint32_t count = 0;
    std::uint32_t saturated = 0;
    for (std::uint32_t start = (n - 1) / kRowBytes * kRowBytes;; start -= kRowBytes) {
        const std::uint32_t width = n - start < kRowBytes ? n - start : kRowBytes;
        const std::uint8_t* const row = text + start;
        // Linked: the first three bytes equal those one row up. The last two suffixes are
        // shorter than a key and never linked.
        if (start == 0) {
            std::memset(link, 0, kRowBytes);
        } else {
            const std::uint8_t* const up = row - kRowBytes;
            for (std::uint32_t c = 0; c < kRowBytes; ++c)
                link[c] = static_cast<std::uint8_t>((up[c] == row[c]) & (up[c + 1] == row[c + 1]) &
                                                    (up[c + 2] == row[c + 2]));
        }
        for (std::uint32_t c = width; c < kRowBytes; ++c) link[c] = 0;
        for (std::uint32_t p = n >= 2 ? n - 2 : 0; p < n; ++p)
            if (p >= start && p < start + width) link[p - start] = 0;
        for (std::uint32_t c = 0; c < kRowBytes; ++c) {
            const std::uint8_t below = size_below[c] & static_cast<std::uint8_t>(0 - link_below[c]);
            size[c] = static_cast<std::uint8_t>(below + (below != kSizeLimit));
        }

        const std::uint32_t first = count;
        for (std::uint32_t c = width; c-- > 0;) {
            const std::uint32_t p = start + c;
            const std::uint32_t b1 = row[c + 1] & (0u - (p + 1 < n));
            const std::uint32_t b2 = row[c + 2] & (0u - (p + 2 < n));
            heads[count] = p;
            keys[count] = (std::uint32_t{row[c]} << 16) | (b1 << 8) | b2;
            hsize[count] = size[c];
            count += link[c] ^ 1u;
        }
        if (count > kMaxHeads) return 0;
        for (std::uint32_t i = first; i < count; ++i) {
            const std::uint32_t key = keys[i];
            ++h0[key & 0xFF];
            ++h1[(key >> 8) & 0xFF];
            ++h2[key >> 16];
            saturated |= hsize[i] == kSizeLimit;
        }
        std::memcpy(link_below, link, kRowBytes);
        std::memcpy(size_below, size, kRowBytes);
        if (start == 0) break;
    }
    return saturated ? 0 : count;
}

// Head indices by key: three stable counting passes over the key bytes, through `spare`, into
// w.order. The items carry the index in their low 16 bits and the key bytes not yet used above.
void sort_heads(std::uint32_t count, const ColumnScratch& w, std::uint32_t* spare) {
    std::uint32_t* const h0 = w.hist;
    std::uint32_t* const h1 = w.hist + 256;
    std::uint32_t* const h2 = w.hist + 512;
    std::uint32_t s0 = 0, s1 = 0, s2 = 0;
    for (std::uint32_t d = 0; d < 256; ++d) {
        const std::uint32_t c0 = h0[d], c1 = h1[d], c2 = h2[d];
        h0[d] = s0;
        h1[d] = s1;
        h2[d] = s2;
        s0 += c0;
        s1 += c1;
        s2 += c2;
    }
    std::uint32_t* const order = w.order;
    const std::uint32_t* const keys = w.keys;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t key = keys[i];
        order[h0[key & 0xFF]++] = ((key >> 8) << 16) | i;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t item = order[k];
        spare[h1[(item >> 16) & 0xFF]++] = item;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t item = spare[k];
        order[h2[item >> 24]++] = item & 0xFFFF;
    }
}

// Sorts v[0 .. m) by `less`: insertion sort on short runs, then merge passes through tmp[0 .. m).
// Returns false as soon as the comparison budget is spent.
template <class Less>
bool sort_by(std::uint32_t* v, std::uint32_t m, std::uint32_t* tmp, SuffixComparer& cmp,
             Less less) {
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

bool sort_suffixes(std::uint32_t* v, std::uint32_t m, std::uint32_t* tmp, SuffixComparer& cmp) {
    return sort_by(v, m, tmp, cmp, [&](std::uint32_t a, std::uint32_t b) { return cmp.less(a, b); });
}

// Writes the members of the cluster at head p (m members, one row apart) to block[0 .. m) in
// suffix order. Neighbouring members share long prefixes, so their common prefixes are measured
// once; two members i < k then share at least the least of those between them, and the bytes
// right there decide unless they are equal too.
bool sort_cluster(std::uint32_t p, std::uint32_t m, std::int32_t* block, std::uint32_t n,
                  const std::uint8_t* text, std::uint32_t* idx, std::uint32_t* tmp,
                  SuffixComparer& cmp) {
    std::uint32_t link_lcp[kSizeLimit];
    for (std::uint32_t j = 0; j + 1 < m; ++j)
        link_lcp[j] = cmp.lcp(p + j * kRowBytes, p + (j + 1) * kRowBytes);
    for (std::uint32_t j = 0; j < m; ++j) idx[j] = j;
    auto before = [&](std::uint32_t i, std::uint32_t k) {  // i < k
        std::uint32_t l = link_lcp[i];
        for (std::uint32_t j = i + 1; j < k; ++j) l = link_lcp[j] < l ? link_lcp[j] : l;
        const std::uint32_t a = p + i * kRowBytes;
        const std::uint32_t b = p + k * kRowBytes;
        if (b + l == n) return false;
        if (text[a + l] != text[b + l]) return text[a + l] < text[b + l];
        return cmp.less(a, b, l + 1);
    };
    auto less = [&](std::uint32_t i, std::uint32_t k) { return i < k ? before(i, k) : !before(k, i); };
    if (!sort_by(idx, m, tmp, cmp, less)) return false;
    for (std::uint32_t j = 0; j < m; ++j) block[j] = static_cast<std::int32_t>(p + idx[j] * kRowBytes);
    return true;
}

// Rewrites the block of a run of heads with equal keys, w.order[first .. first + count). The
// clusters are cut at weak links into units; the units go in the order of their first members.
// A unit stays together unless a member may share more with another unit's first member than
// with its own: members share at least `shared` bytes with their unit's first one, so the unit
// reaches every unit whose first member has at least that much in common with its own, and all
// units whose reaches overlap are sorted together.
bool settle_equal_keys(std::int32_t* sa, std::uint32_t first, std::uint32_t count,
                       const ColumnScratch& w, SuffixComparer& cmp) {
    const std::uint32_t* const run = w.order + first;
    const std::int32_t slot = static_cast<std::int32_t>(w.keys[run[0]]);
    std::uint32_t total = 0;
    bool singles = true;
    for (std::uint32_t k = 0; k < count; ++k) {
        total += w.hsize[run[k]];
        singles &= w.hsize[run[k]] == 1;
    }
    constexpr std::uint32_t kArrays = 11;
    if (kArrays * total > w.group_capacity) return false;
    std::uint32_t* const g = w.group;
    std::uint32_t* const unit_pos = g;
    std::uint32_t* const unit_head = g + total;
    std::uint32_t* const unit_first = g + 2 * total;
    std::uint32_t* const unit_len = g + 3 * total;
    std::uint32_t* const unit_shared = g + 4 * total;
    std::uint32_t* const units = g + 5 * total;
    std::uint32_t* const next_lcp = g + 6 * total;
    std::int32_t* const joined = reinterpret_cast<std::int32_t*>(g + 7 * total);
    std::uint32_t* const old = g + 8 * total;
    std::uint32_t* const members = g + 9 * total;
    std::uint32_t* const scratch = g + 10 * total;

    if (singles) {
        for (std::uint32_t k = 0; k < count; ++k) units[k] = w.heads[run[k]];
        if (!sort_suffixes(units, count, scratch, cmp)) return false;
        for (std::uint32_t k = 0; k < count; ++k) sa[slot + k] = static_cast<std::int32_t>(units[k]);
        return true;
    }

    std::uint32_t nunits = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t i = run[k];
        const std::uint32_t p = w.heads[i];
        const std::uint32_t m = w.hsize[i];
        std::uint32_t shared = ~0u;
        std::uint32_t j0 = 0;
        for (std::uint32_t j = 0; j < m; ++j) {
            const std::uint32_t l =
                j + 1 < m ? cmp.lcp(p + j * kRowBytes, p + (j + 1) * kRowBytes) : 0;
            if (j + 1 < m && l >= kStrongLink) {
                shared = l < shared ? l : shared;
                continue;
            }
            unit_pos[nunits] = p + j0 * kRowBytes;
            unit_head[nunits] = i;
            unit_first[nunits] = j0;
            unit_len[nunits] = j + 1 - j0;
            unit_shared[nunits] = shared;
            units[nunits] = nunits;
            ++nunits;
            shared = ~0u;
            j0 = j + 1;
        }
    }
    auto unit_less = [&](std::uint32_t a, std::uint32_t b) {
        return cmp.less(unit_pos[a], unit_pos[b]);
    };
    if (!sort_by(units, nunits, scratch, cmp, unit_less)) return false;

    for (std::uint32_t k = 0; k + 1 < nunits; ++k)
        next_lcp[k] = cmp.lcp(unit_pos[units[k]], unit_pos[units[k + 1]]);
    for (std::uint32_t k = 0; k < nunits; ++k) joined[k] = 0;
    for (std::uint32_t k = 0; k < nunits; ++k) {
        const std::uint32_t shared = unit_shared[units[k]];
        if (shared == ~0u) continue;
        std::uint32_t lo = k, hi = k;
        while (lo > 0 && next_lcp[lo - 1] >= shared) --lo;
        while (hi + 1 < nunits && next_lcp[hi] >= shared) ++hi;
        cmp.charge(hi - lo);
        joined[lo] += 1;
        joined[hi] -= 1;
    }
    if (cmp.spent()) return false;
    for (std::uint32_t k = 1; k < nunits; ++k) joined[k] += joined[k - 1];

    // The block as the main pass wrote it: each cluster's members in their own order.
    std::memcpy(old, sa + slot, total * sizeof *old);
    std::int32_t* out = sa + slot;
    for (std::uint32_t k = 0; k < nunits;) {
        std::uint32_t e = k + 1;
        while (e < nunits && joined[e - 1] > 0) ++e;
        if (e == k + 1) {
            const std::uint32_t u = units[k];
            const std::uint32_t i = unit_head[u];
            const std::uint32_t lo = w.heads[i] + unit_first[u] * kRowBytes;
            const std::uint32_t hi = lo + unit_len[u] * kRowBytes;
            const std::uint32_t* const block = old + (w.keys[i] - slot);
            for (std::uint32_t j = 0; j < w.hsize[i]; ++j)
                if (block[j] >= lo && block[j] < hi) *out++ = static_cast<std::int32_t>(block[j]);
        } else {
            std::uint32_t m = 0;
            for (std::uint32_t t = k; t < e; ++t) {
                const std::uint32_t u = units[t];
                for (std::uint32_t j = 0; j < unit_len[u]; ++j)
                    members[m++] = unit_pos[u] + j * kRowBytes;
            }
            if (!sort_suffixes(members, m, scratch, cmp)) return false;
            for (std::uint32_t t = 0; t < m; ++t) *out++ = static_cast<std::int32_t>(members[t]);
        }
        k = e;
    }
    return true;
}

}  // namespace

bool column_sort(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa,
                 const ColumnScratch& w) {
    if (n == 0) return true;
    const std::uint32_t count = collect_heads(text, n, w);
    if (count == 0) return false;
    // The suffix array is written only after the heads are sorted, so it serves as the
    // middle buffer of the radix passes.
    sort_heads(count, w, reinterpret_cast<std::uint32_t*>(sa));

    // Block of each cluster, in place of its head's key; runs of equal keys are noted.
    std::uint32_t* const runs = w.runs;
    const std::uint32_t run_cap = ColumnScratch::run_capacity(n) / 2;
    std::uint32_t nruns = 0;
    {
        std::uint32_t base = 0;
        std::uint32_t prev_key = ~0u;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t i = w.order[k];
            const std::uint32_t key = w.keys[i];
            w.keys[i] = base;
            base += w.hsize[i];
            if (key == prev_key) [[unlikely]] {
                if (nruns > 0 && runs[2 * nruns - 2] + runs[2 * nruns - 1] == k) {
                    ++runs[2 * nruns - 1];
                } else {
                    if (nruns == run_cap) return false;
                    runs[2 * nruns] = k - 1;
                    runs[2 * nruns + 1] = 2;
                    ++nruns;
                }
            }
            prev_key = key;
        }
    }

    // Blocks from right to left, so that a cluster finds the block it inherits already written.
    SuffixComparer cmp(text, n, 64ull * n + (1u << 20));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t p = w.heads[i];
        const std::uint32_t m = w.hsize[i];
        std::int32_t* const block = sa + w.keys[i];
        if (m == 1) {
            block[0] = static_cast<std::int32_t>(p);
        } else if (i > 0 && w.heads[i - 1] == p + 1 && w.hsize[i - 1] == m) {
            const std::int32_t* const from = sa + w.keys[i - 1];
            for (std::uint32_t j = 0; j < m; ++j) block[j] = from[j] - 1;
        } else if (!sort_cluster(p, m, block, n, text, w.group, w.group2, cmp)) {
            return false;
        }
    }

    for (std::uint32_t r = 0; r < nruns; ++r)
        if (!settle_equal_keys(sa, runs[2 * r], runs[2 * r + 1], w, cmp)) return false;
    return true;
}

}  // namespace corvanex::suffix
