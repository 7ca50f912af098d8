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
//   link_heads(pos, entry, count, items, chain): add_heads (below) for the first heads, as long as
//     none starts a new chain, eight at a time; returns how many it did (0 if it does none);
//   or, instead of those two, emit_items(row, start, head, size, top, items, count, chain): the
//     packed heads of a row straight from its head bits and sizes, up to the first group of eight
//     columns in which a head starts a new chain (see add_row_items);
//   place_members(to, rows, m, p): to[j] = p + rows[j] for j < m; rows[] may be read, and to[]
//     written, up to 16 entries past m;
//   place_eight(sa, rows, items, n, at, tied, starts): place_members for the eight heads
//     items[0 .. 8) one after the other from sa[at] on, with at moved past them and their blocks'
//     starts in starts[], and in bit j of tied whether head j has the key of head j - 1
//     (items[-1] is one); false, with nothing written, if sa[0 .. n) has no room for the
//     entries written past the last block (a kernel may always refuse);
//   common_prefix(a, b, limit): the common prefix of the byte strings at a and b, at most limit;
//   rank_words(w, m, rank): rank[i] = the number of j < m with w[j] < w[i], for i < m; w[] is
//     padded with ~0 up to a multiple of four entries.

#include <cstdint>
#include <cstring>

#include "suffix/column_sort.hpp"
#include "suffix/head_item.hpp"
#include "suffix/suffix_compare.hpp"

namespace corvanex::suffix {
namespace {

// Cluster sizes are counted in bytes and saturate here; a text with longer chains is not a
// history.
constexpr std::uint32_t kSizeLimit = 255;
// Where clusters with equal keys must be sorted together, they are first cut at links whose
// suffixes share fewer bytes than this, so that one weak link does not drag a whole cluster in.
constexpr std::uint32_t kStrongLink = 16;
// Those lengths, and the ones between units, are measured up to this many bytes: a lower bound
// of what a unit's members share only joins units that could have stayed apart, and sorting
// those together gives the same order.
constexpr std::uint32_t kLinkCap = 32;
// Runs of up to this many heads with equal keys are settled in place, by their plain words.
constexpr std::uint32_t kFewHeads = 16;
// Clusters of up to this many members are ordered by rank_cluster.
constexpr std::uint32_t kRankedCluster = 32;
// Keys are sorted in three passes of 8 bits.
constexpr std::uint32_t kDigits = 256;

// emit_heads writes key << 8 | size per head.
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
template <class T, class Cmp, class Less>
bool sort_by(T* v, std::uint32_t m, T* tmp, Cmp& cmp, Less less) {
    constexpr std::uint32_t kRun = 8;
    for (std::uint32_t s = 0; s < m; s += kRun) {
        const std::uint32_t e = s + kRun < m ? s + kRun : m;
        for (std::uint32_t i = s + 1; i < e; ++i) {
            const T x = v[i];
            std::uint32_t j = i;
            for (; j > s && less(x, v[j - 1]); --j) v[j] = v[j - 1];
            v[j] = x;
        }
    }
    if (cmp.spent()) return false;
    T* src = v;
    T* dst = tmp;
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
        T* const t = src;
        src = dst;
        dst = t;
    }
    if (src != v) std::memcpy(v, src, m * sizeof *v);
    return true;
}

// A suffix among others with the same key, with a word that orders it against most of the
// others without reading the text again (see TieWords), and a tag of the caller's.
struct Keyed {
    std::uint64_t next;
    std::uint32_t pos;
    std::uint32_t tag;
};

// How suffixes with equal keys are told apart before they are compared byte by byte.
//
// Mostly by the eight bytes after the key as one number (SuffixComparer::word). But a key of one
// byte three times comes from a run of that byte, and the bytes after the key are then mostly
// that byte again. There the run decides instead: a run that ends in a lower byte, or at the end
// of the text, puts its suffix before all those with longer runs; one that ends in a higher
// byte puts it after them. So the word is, from the top: 2 bits for how the run ends (lower or
// end, not within kRunCap bytes, higher), 6 bits for its length (ascending for the first kind,
// descending for the last), and the seven bytes from the one that ends the run.
class TieWords {
public:
    // For `heads` heads with this key. In a run of a few heads, measuring the runs of the byte
    // costs more than the comparisons it saves.
    TieWords(std::uint32_t key, std::uint32_t heads)
        : in_run_(key == (key & 0xFF) * 0x010101u && heads > kFewHeads) {}

    template <class Cmp>
    Keyed keyed(Cmp& cmp, std::uint32_t pos, std::uint32_t tag) const {
        if (!in_run_) return Keyed{cmp.word(pos, kKeyBytes), pos, tag};
        // The run's length, by the common prefix of the suffix and the one after it.
        const std::uint32_t len = 1 + cmp.lcp(pos, pos + 1, kRunCap - 1);
        if (len == kRunCap) return Keyed{std::uint64_t{kLong} << 62, pos, tag};
        // pos + len <= n: the word ends within the padding.
        const std::uint64_t after = cmp.word(pos, len) >> 8;
        const bool lower = pos + len == cmp.size() || cmp.byte(pos + len) < cmp.byte(pos);
        const std::uint64_t top = lower ? (std::uint64_t{kLower} << 6) | len
                                        : (std::uint64_t{kHigher} << 6) | (kRunCap - len);
        return Keyed{top << 56 | after, pos, tag};
    }

    // Whether the suffix of a sorts before that of b, their keys being equal.
    template <class Cmp>
    bool less(Cmp& cmp, const Keyed& a, const Keyed& b) const {
        if (a.next != b.next) return a.next < b.next;
        return cmp.less(a.pos, b.pos, known(a.next));
    }

private:
    // How many bytes two suffixes with this same word are known to share.
    std::uint32_t known(std::uint64_t next) const {
        if (!in_run_) return kKeyBytes + 8;
        const auto kind = static_cast<std::uint32_t>(next >> 62);
        const auto len = static_cast<std::uint32_t>(next >> 56) & 63;
        if (kind == kLong) return kRunCap;
        return (kind == kLower ? len : kRunCap - len) + 7;
    }

    // Runs are measured up to this many bytes; 6 bits hold the lengths below it.
    static constexpr std::uint32_t kRunCap = 63;
    static constexpr std::uint32_t kLower = 0, kLong = 1, kHigher = 2;
    bool in_run_;
};
static_assert(kKeyBytes + 8 <= kTextPadding - 8);

// Up to this many suffixes with equal keys are sorted by the ranks of their words.
constexpr std::uint32_t kRankedWords = 256;

// Sorts v[0 .. m), suffixes whose keys are equal, through tmp[0 .. m), one comparison at a time.
template <class Cmp>
bool merge_keyed(Keyed* v, std::uint32_t m, Keyed* tmp, const TieWords& words, Cmp& cmp) {
    return sort_by(v, m, tmp, cmp,
                   [&](const Keyed& a, const Keyed& b) { return words.less(cmp, a, b); });
}

// Sorts v[0 .. m), suffixes whose keys are equal, through tmp[0 .. m).
// Their words mostly differ, and then order them; which of two words is less follows no pattern,
// so comparisons one after the other would mostly wait for a mispredicted branch. Up to
// kRankedWords of them go straight to their places instead: each one's rank among the words,
// counted in vectors. The suffixes of a word that several share come out next to each other, and
// only those are compared further.
template <class Kernels, class Cmp>
bool sort_keyed(Keyed* v, std::uint32_t m, Keyed* tmp, const TieWords& words, Cmp& cmp) {
    // For the loads and the comparisons that the words decide.
    cmp.charge(16 * std::uint64_t{m});
    if (m > kRankedWords) return merge_keyed(v, m, tmp, words, cmp);
    alignas(32) std::uint64_t w[kRankedWords];
    alignas(32) std::uint32_t rank[kRankedWords];
    std::uint16_t taken[kRankedWords];
    for (std::uint32_t j = 0; j < m; ++j) {
        w[j] = v[j].next;
        taken[j] = 0;
    }
    for (std::uint32_t j = m; j % 4 != 0; ++j) w[j] = ~std::uint64_t{0};
    Kernels::rank_words(w, m, rank);
    // Equal words have equal ranks: they take the places from there on, in their order in v.
    for (std::uint32_t j = 0; j < m; ++j) tmp[rank[j] + taken[rank[j]]++] = v[j];
    for (std::uint32_t k = 1; k < m;) {
        if (tmp[k].next != tmp[k - 1].next) [[likely]] {
            ++k;
            continue;
        }
        std::uint32_t e = k + 1;
        while (e < m && tmp[e].next == tmp[k].next) ++e;
        // v[k - 1 .. e) is free: the result goes there from tmp below.
        if (!merge_keyed(tmp + k - 1, e - k + 1, v + k - 1, words, cmp)) return false;
        k = e;
    }
    std::memcpy(v, tmp, m * sizeof *v);
    return !cmp.spent();
}

// Sorts the suffixes at v[0 .. m), whose keys are equal, through k[0 .. 2m). They are the
// members of clusters that share long prefixes, whose words are mostly equal: they are compared.
template <class Cmp>
bool sort_suffixes(std::uint32_t* v, std::uint32_t m, Keyed* k, const TieWords& words, Cmp& cmp) {
    for (std::uint32_t j = 0; j < m; ++j) k[j] = words.keyed(cmp, v[j], 0);
    cmp.charge(16 * std::uint64_t{m});
    if (!merge_keyed(k, m, k + m, words, cmp)) return false;
    for (std::uint32_t j = 0; j < m; ++j) v[j] = k[j].pos;
    return true;
}

// The head met just before (one position to the right when it is p + 1), its size and its
// chain.
struct Chain {
    std::uint32_t pos = ~0u;
    std::uint32_t size = 0;
    std::uint32_t root = 0;
};

template <class Kernels>
class ColumnSort {
public:
    ColumnSort(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa, const ColumnScratch& w)
        : text_(text), n_(n), sa_(sa), w_(w), cmp_(text, n, 64ull * n + (1u << 20)) {}

    bool run() {
        if (n_ == 0) return true;
        if (n_ > kMaxText) return false;
        count_ = collect_heads();
        if (count_ == 0) return false;
        sort_heads();
        if (!write_blocks()) return false;
        for (std::uint32_t r = 0; r < nruns_; ++r) {
            const std::uint32_t* const run = w_.runs + 3 * r;
            // Most runs are a few heads, whose items, words and block the previous phases left
            // in far caches: fetch those of the next runs while this one is settled.
            if (r + 1 < nruns_) {
                const std::uint32_t* const after = run + 3;
                const std::uint64_t* const heads = w_.sorted + after[0];
                __builtin_prefetch(sa_ + after[2], 1, 3);
                __builtin_prefetch(text_ + item_pos(heads[0]));
                __builtin_prefetch(text_ + item_pos(heads[1]));
                if (r + 2 < nruns_) __builtin_prefetch(w_.sorted + after[3]);
            }
            if (!settle_equal_keys(run[0], run[1], run[2])) return false;
        }
        return true;
    }

private:
    // Appends one row's heads (positions and entries, in descending position order) to `items`.
    // Whether a head continues the chain of the head before it does not follow a pattern, so that
    // is computed without branches; only a new chain is rare. The kernel does the runs of heads
    // without a new chain.
    bool add_heads(const std::uint32_t* pos, const std::uint32_t* entry, std::uint32_t count,
                   std::uint64_t* items, Chain& chain) {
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
                if (rows_used_ + m > kMaxChainRows) return false;
                root = rows_used_;
                if (!sort_cluster(p, m, w_.rows + rows_used_)) return false;
                rows_used_ += m;
            }
            right_pos = p;
            right_size = m;
            right_root = root;
            items[j] = make_item(key, p, m, root);
        }
        chain = Chain{right_pos, right_size, right_root};
        return true;
    }

    // Whether the kernel goes from a row's head bits and sizes straight to the items
    // (emit_items), rather than through emit_heads and link_heads.
    static constexpr bool kFusedItems = requires { &Kernels::emit_items; };

    // One row's heads appended to items[count ...] by emit_items, with the groups of eight
    // columns in which a head starts a new chain added by add_heads_scalar. count may end up
    // past kMaxHeads (the caller tells); items has room for a row more.
    bool add_row_items(const std::uint8_t* row, std::uint32_t start, const std::uint64_t head[4],
                       const std::uint8_t* size, std::uint32_t* pos, std::uint32_t* entry,
                       std::uint64_t* items, std::uint32_t& count, Chain& chain) {
        for (int top = kRowBytes - 1;;) {
            const int base = Kernels::emit_items(row, start, head, size, top, items, count, chain);
            if (base < 0) return true;
            std::uint64_t group[4] = {};
            group[base / 64] = head[base / 64] & (std::uint64_t{0xFF} << (base % 64 - 7));
            const std::uint32_t k = emit_heads_scalar(row, start, group, size, pos, entry);
            if (!add_heads_scalar(pos, entry, 0, k, items + count, chain)) return false;
            count += k;
            if (base < 8) return true;
            top = base - 8;
        }
    }

    // Heads in descending text order, one row at a time from the bottom, into w.items. A head
    // whose right neighbour is a head of the same size joins that neighbour's chain; any other
    // head of a cluster of two or more starts a chain, whose order of rows is found by sorting
    // the cluster; single heads share chain 0.
    // Returns the number of heads, or 0 when there are too many, a chain is too long, or the
    // clusters take too many comparisons.
    std::uint32_t collect_heads() {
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
        std::memset(w_.hist, 0, 3 * kDigits * sizeof *w_.hist);
        // The bytes of whole rows of heads that count for all three digits (see count_keys).
        alignas(64) std::uint32_t shared[kDigits] = {};
        for (std::uint32_t start = (n - 1) / kRowBytes * kRowBytes;; start -= kRowBytes) {
            const std::uint8_t* const row = text_ + start;
            const std::uint32_t before = count;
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
                if (!add_row_items(row, start, head, size, pos, entry, items, count, chain))
                    return 0;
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
            count_keys(row, start, items + before, count - before, shared);
            std::uint8_t* const t = below_size;
            below_size = size;
            size = t;
            std::uint64_t* const th = below_head;
            below_head = head;
            head = th;
            if (start == 0) break;
        }
        for (std::uint32_t d = 0; d < kDigits; ++d) {
            w_.hist[d] += shared[d];
            w_.hist[kDigits + d] += shared[d];
            w_.hist[2 * kDigits + d] += shared[d];
        }
        return saturated ? 0 : count;
    }

    // One stable counting pass by the byte of the items at `shift`.
    static void radix_pass(const std::uint64_t* from, std::uint64_t* to, std::uint32_t count,
                           std::uint32_t* hist, int shift) {
        std::uint32_t sum = 0;
        for (std::uint32_t d = 0; d < kDigits; ++d) {
            const std::uint32_t c = hist[d];
            hist[d] = sum;
            sum += c;
        }
        // Four at a time, loads and digits first: the stores of one group then do not hold up
        // the loads of the next.
        std::uint32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            const std::uint64_t x0 = from[i], x1 = from[i + 1], x2 = from[i + 2], x3 = from[i + 3];
            const std::uint32_t d0 = (x0 >> shift) & 0xFF, d1 = (x1 >> shift) & 0xFF;
            const std::uint32_t d2 = (x2 >> shift) & 0xFF, d3 = (x3 >> shift) & 0xFF;
            to[hist[d0]++] = x0;
            to[hist[d1]++] = x1;
            to[hist[d2]++] = x2;
            to[hist[d3]++] = x3;
        }
        for (; i < count; ++i) {
            const std::uint64_t x = from[i];
            to[hist[(x >> shift) & 0xFF]++] = x;
        }
    }

    // The keys of one row's heads, items[0 .. k), counted into the three digits' counts for
    // sort_heads, while the row and its items are at hand. All 256 suffixes of a row that an
    // RC4 pass rewrote are heads, and their keys' bytes are the row's bytes, shifted by one and
    // two: its bytes 2 .. 255 count for all three digits, and go to `shared`, which is added to
    // the three counts once all rows are done; the bytes at the edges are counted here.
    void count_keys(const std::uint8_t* row, std::uint32_t start, const std::uint64_t* items,
                    std::uint32_t k, std::uint32_t* __restrict shared) {
        std::uint32_t* __restrict const h0 = w_.hist;
        std::uint32_t* __restrict const h1 = w_.hist + kDigits;
        std::uint32_t* __restrict const h2 = w_.hist + 2 * kDigits;
        // The last two keys of the row reach row[257].
        if (k == kRowBytes && start + kRowBytes - 1 + kKeyBytes <= n_) {
            for (std::uint32_t c = 2; c < kRowBytes; ++c) ++shared[row[c]];
            ++h2[row[0]];
            ++h2[row[1]];
            ++h1[row[1]];
            ++h1[row[kRowBytes]];
            ++h0[row[kRowBytes]];
            ++h0[row[kRowBytes + 1]];
            return;
        }
        for (std::uint32_t i = 0; i < k; ++i) {
            const std::uint64_t x = items[i];
            ++h0[static_cast<std::uint8_t>(x >> kKeyShift)];
            ++h1[static_cast<std::uint8_t>(x >> (kKeyShift + 8))];
            ++h2[static_cast<std::uint8_t>(x >> (kKeyShift + 16))];
        }
    }

    // Heads by key, stable (so in descending position among equal keys): w.items to w.sorted,
    // with the counts that collect_heads made.
    [[gnu::noinline, gnu::aligned(64)]] void sort_heads() {
        radix_pass(w_.items, w_.sorted, count_, w_.hist, kKeyShift);
        radix_pass(w_.sorted, w_.items, count_, w_.hist + kDigits, kKeyShift + 8);
        radix_pass(w_.items, w_.sorted, count_, w_.hist + 2 * kDigits, kKeyShift + 16);
    }

    // The suffix array from front to back: each head's cluster in its chain's order of rows.
    // Also lists the runs of heads with equal keys, as (first, count, block) triples.
    bool write_blocks() {
        const std::uint64_t* const sorted = w_.sorted;
        const std::uint32_t* const rows = w_.rows;
        std::int32_t* const sa = sa_;
        const std::uint32_t count = count_;
        const std::uint32_t n = n_;
        // While this many entries are left, a block may be written in whole vectors.
        constexpr std::uint32_t kRoom = kSizeLimit + 1 + 8;
        Ties ties{w_.runs, ColumnScratch::run_capacity(n_) / 3};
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
        nruns_ = ties.nruns;
        return true;
    }

    // Runs of heads with equal keys, as (first, count, block) triples.
    struct Ties {
        std::uint32_t* runs;
        std::uint32_t capacity;
        std::uint32_t nruns = 0;

        // Head k has the key of head k - 1, whose block starts at `before`; heads come in
        // ascending order. False when the runs are too many.
        bool add(std::uint32_t k, std::uint32_t before) {
            if (nruns > 0 && runs[3 * nruns - 3] + runs[3 * nruns - 2] == k) {
                ++runs[3 * nruns - 2];
                return true;
            }
            if (nruns == capacity) return false;
            runs[3 * nruns] = k - 1;
            runs[3 * nruns + 1] = 2;
            runs[3 * nruns + 2] = before;
            ++nruns;
            return true;
        }
    };

    // The order of the rows of a small cluster (see sort_cluster) by counting, for each member,
    // the members that sort before it. Each pair is decided by the bytes right after the least
    // of the link lengths between them, without a branch on the data, unless those bytes are
    // equal too (the members share more than the links between them), which the exact
    // comparison then decides.
    void rank_cluster(std::uint32_t p, std::uint32_t m, const std::uint32_t* link_lcp,
                      std::uint32_t* rows) {
        std::uint32_t ahead[kRankedCluster] = {};
        const std::uint8_t* const text = text_;
        const std::uint32_t n = n_;
        for (std::uint32_t i = 0; i + 1 < m; ++i) {
            const std::uint32_t a = p + i * kRowBytes;
            std::uint32_t l = ~0u;
            std::uint32_t behind = 0;
            for (std::uint32_t k = i + 1; k < m; ++k) {
                const std::uint32_t b = p + k * kRowBytes;
                l = link_lcp[k - 1] < l ? link_lcp[k - 1] : l;
                // A link length stops at the end of the text, so b + l <= n; at equality the
                // suffix at b is a prefix of the one at a. text[n] lies in the padding.
                const std::uint32_t x = text[a + l];
                const std::uint32_t y = text[b + l];
                const std::uint32_t ended = static_cast<std::uint32_t>(b + l == n);
                std::uint32_t k_first = ended | static_cast<std::uint32_t>(y < x);
                if ((ended ^ 1u) & static_cast<std::uint32_t>(x == y)) [[unlikely]]
                    k_first = static_cast<std::uint32_t>(cmp_.less(b, a, l + 1));
                behind += k_first;
                ahead[k] += k_first ^ 1u;
            }
            ahead[i] += behind;
        }
        cmp_.charge(m * m);
        for (std::uint32_t j = 0; j < m; ++j) rows[ahead[j]] = j * kRowBytes;
    }

    // Writes the order of the rows of the cluster at head p (m members, one row apart) to
    // rows[0 .. m), as offsets from p, in suffix order. Neighbouring members share long prefixes,
    // so those are measured once; two members i < k then share at least the least of the ones
    // between them, and the bytes right there decide unless they are equal too.
    bool sort_cluster(std::uint32_t p, std::uint32_t m, std::uint32_t* rows) {
        // least[t][j]: the least of link_lcp[j .. j + 2^t), for the minimum over any range in two
        // look-ups (only the levels that m needs are filled).
        constexpr int kLevels = 8;
        static_assert((1u << kLevels) > kSizeLimit);
        std::uint32_t least[kLevels][kSizeLimit];
        std::uint32_t* const link_lcp = least[0];
        std::uint32_t* const idx = w_.group;
        for (std::uint32_t j = 0; j + 1 < m; ++j)
            link_lcp[j] = cmp_.lcp(p + j * kRowBytes, p + (j + 1) * kRowBytes);
        if (m <= kRankedCluster) {
            rank_cluster(p, m, link_lcp, rows);
            return !cmp_.spent();
        }
        int levels = 1;
        for (; (1u << levels) < m; ++levels) {
            const std::uint32_t half = 1u << (levels - 1);
            for (std::uint32_t j = 0; j + (1u << levels) < m; ++j) {
                const std::uint32_t x = least[levels - 1][j];
                const std::uint32_t y = least[levels - 1][j + half];
                least[levels][j] = x < y ? x : y;
            }
        }
        for (std::uint32_t j = 0; j < m; ++j) idx[j] = j;
        const std::uint8_t* const text = text_;
        const std::uint32_t n = n_;
        auto before = [&](std::uint32_t i, std::uint32_t k) {  // i < k
            const int t = 31 - __builtin_clz(k - i);
            const std::uint32_t x = least[t][i];
            const std::uint32_t y = least[t][k - (1u << t)];
            const std::uint32_t l = x < y ? x : y;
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
        for (std::uint32_t j = 0; j < m; ++j) rows[j] = idx[j] * kRowBytes;
        return true;
    }

    // Rewrites the block of a run of heads with equal keys, w.sorted[first .. first + count),
    // which starts at sa[slot].
    // The clusters are cut at weak links into units, which go in the order of their first
    // members. A unit stays together unless a member may share more with another unit's first
    // member than with its own: members share at least `shared` bytes with their unit's first
    // one, so the unit reaches every unit whose first member has at least that much in common
    // with its own, and all units whose reaches overlap are sorted together.
    bool settle_equal_keys(std::uint32_t first, std::uint32_t count, std::uint32_t slot) {
        const std::uint64_t* const run = w_.sorted + first;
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
        const bool singles = total == count;
        constexpr std::uint32_t kArrays = 10;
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
        // Two entries for each of up to `total` suffixes; group2 holds at least 10 words per
        // member.
        Keyed* const keyed_scratch = reinterpret_cast<Keyed*>(w_.group2);
        static_assert(2 * sizeof(Keyed) <= kArrays * sizeof(std::uint32_t));

        if (singles) {
            for (std::uint32_t k = 0; k < count; ++k)
                keyed_scratch[k] = words.keyed(cmp_, item_pos(run[k]), 0);
            if (!sort_keyed<Kernels>(keyed_scratch, count, keyed_scratch + count, words, cmp_))
                return false;
            for (std::uint32_t k = 0; k < count; ++k)
                sa[slot + k] = static_cast<std::int32_t>(keyed_scratch[k].pos);
            return true;
        }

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
                unit_pos[nunits] = p + j0 * kRowBytes;
                unit_block[nunits] = offset;
                unit_cluster[nunits] = m;
                unit_len[nunits] = j + 1 - j0;
                unit_shared[nunits] = shared;
                ++nunits;
                shared = ~0u;
                j0 = j + 1;
            }
            offset += m;
        }
        for (std::uint32_t k = 0; k < nunits; ++k)
            keyed_scratch[k] = words.keyed(cmp_, unit_pos[k], k);
        if (!sort_keyed<Kernels>(keyed_scratch, nunits, keyed_scratch + nunits, words, cmp_))
            return false;
        for (std::uint32_t k = 0; k < nunits; ++k) units[k] = keyed_scratch[k].tag;

        for (std::uint32_t k = 0; k + 1 < nunits; ++k)
            next_lcp[k] = cmp_.lcp(unit_pos[units[k]], unit_pos[units[k + 1]], kLinkCap);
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

        // The block as write_blocks left it: each cluster's members in their own order.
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
                if (!sort_suffixes(members, m, keyed_scratch, words, cmp_)) return false;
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
    std::uint32_t rows_used_ = 0;
};

}  // namespace
}  // namespace corvanex::suffix
