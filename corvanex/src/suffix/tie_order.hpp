#pragma once
// How suffixes with equal keys are ordered: by one number per suffix first, by comparison only
// where those numbers are equal. Used by the row-structured sort to settle heads that share a
// key, and the members of clusters sorted together; file-local, like the rest of that sort.

#include <cstdint>
#include <cstring>

#include "suffix/bounded_sort.hpp"
#include "suffix/column_sort.hpp"
#include "suffix/suffix_compare.hpp"

namespace corvanex::suffix {
namespace {

// Runs of up to this many heads with equal keys are settled in place, by their plain words.
constexpr std::uint32_t kFewHeads = 16;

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

    // The same for the suffix at pos, given the word of the one at pos + 1, which has the same
    // key: in a run of one byte, the run at pos is one byte longer and ends in the same place.
    template <class Cmp>
    Keyed keyed_left(Cmp& cmp, std::uint32_t pos, std::uint64_t right, std::uint32_t tag) const {
        if (!in_run_) return keyed(cmp, pos, tag);
        const auto kind = static_cast<std::uint32_t>(right >> 62);
        const auto field = static_cast<std::uint32_t>(right >> 56) & 63;
        const std::uint32_t len = (kind == kLower ? field : kRunCap - field) + 1;
        if (kind == kLong || len == kRunCap) return Keyed{std::uint64_t{kLong} << 62, pos, tag};
        constexpr std::uint64_t kOne = std::uint64_t{1} << 56;
        return Keyed{kind == kLower ? right + kOne : right - kOne, pos, tag};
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
// Their words are padded to a multiple of four, their ranks written up to a multiple of eight.
static_assert(kRankedWords % 8 == 0 && kFewHeads % 8 == 0);

// Sorts v[0 .. m), suffixes whose keys are equal, through tmp[0 .. m), one comparison at a time.
template <class Cmp>
bool merge_keyed(Keyed* v, std::uint32_t m, Keyed* tmp, const TieWords& words, Cmp& cmp) {
    return sort_by(v, m, tmp, cmp,
                   [&](const Keyed& a, const Keyed& b) { return words.less(cmp, a, b); });
}

// Writes v[0 .. m), m <= kRankedWords, to out[0 .. m) in the order of their words, those of
// equal words next to each other in their order in v. Which of two words is less follows no
// pattern, so comparisons one after the other would mostly wait for a mispredicted branch: each
// goes straight to its place instead, by its rank among the words, counted in vectors.
template <class Kernels>
void rank_into(const Keyed* v, std::uint32_t m, Keyed* out) {
    alignas(32) std::uint64_t w[kRankedWords];
    alignas(32) std::uint32_t rank[kRankedWords];
    std::uint16_t taken[kRankedWords];
    for (std::uint32_t j = 0; j < m; ++j) {
        w[j] = v[j].next;
        taken[j] = 0;
    }
    for (std::uint32_t j = m; j % 4 != 0; ++j) w[j] = ~std::uint64_t{0};
    Kernels::rank_words(w, m, rank);
    // Equal words have equal ranks: they take the places from there on.
    for (std::uint32_t j = 0; j < m; ++j) out[rank[j] + taken[rank[j]]++] = v[j];
}

// Above this many suffixes, counting the ranks among all of them costs more than one pass that
// splits them by the top byte of their words first.
constexpr std::uint32_t kSplitWords = 128;

// Puts v[0 .. m) in the order of their words alone, through tmp[0 .. m), those of equal words
// next to each other: by their ranks (see rank_into) among all of them or, when they are more
// than kSplitWords, within the groups of one top byte of the word. In a run of one byte that
// byte holds the run's length, elsewhere the next byte of the text: either spreads the suffixes
// over many groups.
template <class Kernels, class Cmp>
bool order_words(Keyed* v, std::uint32_t m, Keyed* tmp, Cmp& cmp) {
    if (m <= kSplitWords) {
        rank_into<Kernels>(v, m, tmp);
        std::memcpy(v, tmp, m * sizeof *v);
        return true;
    }
    // Only the top bytes from the least to the greatest one met are counted.
    std::uint32_t lo = 255, hi = 0;
    for (std::uint32_t j = 0; j < m; ++j) {
        const auto top = static_cast<std::uint32_t>(v[j].next >> 56);
        lo = top < lo ? top : lo;
        hi = top > hi ? top : hi;
    }
    std::uint32_t start[257];
    for (std::uint32_t b = lo; b <= hi + 1; ++b) start[b] = 0;
    for (std::uint32_t j = 0; j < m; ++j) ++start[(v[j].next >> 56) + 1];
    for (std::uint32_t b = lo + 1; b <= hi + 1; ++b) start[b] += start[b - 1];
    std::uint32_t at[256];
    for (std::uint32_t b = lo; b <= hi; ++b) at[b] = start[b];
    for (std::uint32_t j = 0; j < m; ++j) tmp[at[v[j].next >> 56]++] = v[j];
    // Each group back to its place in v.
    for (std::uint32_t b = lo; b <= hi; ++b) {
        const std::uint32_t s = start[b], e = start[b + 1];
        if (e - s <= 1) {
            if (e > s) v[s] = tmp[s];
            continue;
        }
        if (e - s <= kRankedWords) {
            rank_into<Kernels>(tmp + s, e - s, v + s);
            continue;
        }
        std::memcpy(v + s, tmp + s, (e - s) * sizeof *v);
        const auto less = [](const Keyed& x, const Keyed& y) { return x.next < y.next; };
        if (!sort_by(v + s, e - s, tmp + s, cmp, less)) return false;
    }
    return true;
}

// Sorts v[0 .. m), suffixes whose keys are equal, through tmp[0 .. m): by their words (see
// order_words), then those of equal words by comparison.
template <class Kernels, class Cmp>
bool sort_keyed(Keyed* v, std::uint32_t m, Keyed* tmp, const TieWords& words, Cmp& cmp) {
    // For the loads and the comparisons that the words decide.
    cmp.charge(16 * std::uint64_t{m});
    // Heads that stand side by side in one run of a byte have words that rise or fall by one
    // run length each: those are in order already, or reversed, and no two are equal.
    std::uint32_t rising = 0, falling = 0;
    for (std::uint32_t k = 1; k < m; ++k) {
        rising += static_cast<std::uint32_t>(v[k].next > v[k - 1].next);
        falling += static_cast<std::uint32_t>(v[k].next < v[k - 1].next);
    }
    if (rising + 1 == m) return !cmp.spent();
    if (falling + 1 == m) {
        for (std::uint32_t i = 0, j = m - 1; i < j; ++i, --j) {
            const Keyed x = v[i];
            v[i] = v[j];
            v[j] = x;
        }
        return !cmp.spent();
    }
    if (!order_words<Kernels>(v, m, tmp, cmp)) return false;
    for (std::uint32_t k = 1; k < m;) {
        if (v[k].next != v[k - 1].next) [[likely]] {
            ++k;
            continue;
        }
        std::uint32_t e = k + 1;
        while (e < m && v[e].next == v[k].next) ++e;
        if (!merge_keyed(v + k - 1, e - k + 1, tmp + k - 1, words, cmp)) return false;
        k = e;
    }
    return !cmp.spent();
}

}  // namespace
}  // namespace corvanex::suffix
