#pragma once
// The order of the members of one cluster: suffixes that share a key and stand one row apart.
// The row-structured sort finds it once per chain of clusters; file-local, like the rest of that
// sort.

#include <cstdint>

#include "suffix/bounded_sort.hpp"
#include "suffix/column_kernels.hpp"
#include "suffix/column_sort.hpp"

namespace corvanex::suffix {
namespace {

// Clusters of up to this many members are ordered by rank_cluster.
constexpr std::uint32_t kRankedCluster = 32;

// The order of the rows of a small cluster (see order_cluster) by counting, for each member, the
// members that sort before it. Each pair is decided by the bytes right after the least of the
// link lengths between them, without a branch on the data, unless those bytes are equal too
// (the members share more than the links between them), which the exact comparison then
// decides.
template <class Cmp>
void rank_cluster(const std::uint8_t* text, std::uint32_t n, Cmp& cmp, std::uint32_t p,
                  std::uint32_t m, const std::uint32_t* link_lcp, std::uint32_t* rows) {
    std::uint32_t ahead[kRankedCluster] = {};
    for (std::uint32_t i = 0; i + 1 < m; ++i) {
        const std::uint32_t a = p + i * kRowBytes;
        std::uint32_t l = ~0u;
        std::uint32_t behind = 0;
        for (std::uint32_t k = i + 1; k < m; ++k) {
            const std::uint32_t b = p + k * kRowBytes;
            l = link_lcp[k - 1] < l ? link_lcp[k - 1] : l;
            // A link length stops at the end of the text, so b + l <= n; at equality the suffix
            // at b is a prefix of the one at a. text[n] lies in the padding.
            const std::uint32_t x = text[a + l];
            const std::uint32_t y = text[b + l];
            const std::uint32_t ended = static_cast<std::uint32_t>(b + l == n);
            std::uint32_t k_first = ended | static_cast<std::uint32_t>(y < x);
            if ((ended ^ 1u) & static_cast<std::uint32_t>(x == y)) [[unlikely]]
                k_first = static_cast<std::uint32_t>(cmp.less(b, a, l + 1));
            behind += k_first;
            ahead[k] += k_first ^ 1u;
        }
        ahead[i] += behind;
    }
    cmp.charge(m * m);
    for (std::uint32_t j = 0; j < m; ++j) rows[ahead[j]] = j * kRowBytes;
}

// Members whose words (see rank_by_words) are equal are sorted by comparison in runs of up to
// this many; longer runs share long prefixes, which order_cluster measures once instead.
constexpr std::uint32_t kTiedRun = 4;

// The order of the rows of a small cluster (see order_cluster) by the eight bytes after the key
// that its members share, which mostly differ between every two of them: each member's rank
// among those words, counted in vectors, is its place. Members with equal words take the places
// from their rank on and are compared further. False, with rows[] clobbered, when more than
// kTiedRun members share a word.
template <class Kernels, class Cmp>
bool rank_by_words(Cmp& cmp, std::uint32_t p, std::uint32_t m, std::uint32_t* rows) {
    // The words padded to a multiple of four, the ranks written up to a multiple of eight.
    static_assert(kRankedCluster % 8 == 0);
    alignas(32) std::uint64_t w[kRankedCluster];
    alignas(32) std::uint32_t rank[kRankedCluster];
    std::uint64_t placed[kRankedCluster];
    std::uint8_t taken[kRankedCluster] = {};
    for (std::uint32_t j = 0; j < m; ++j) w[j] = cmp.word(p + j * kRowBytes, kKeyBytes);
    for (std::uint32_t j = m; j % 4 != 0; ++j) w[j] = ~std::uint64_t{0};
    Kernels::rank_words(w, m, rank);
    cmp.charge(16 * std::uint64_t{m});
    for (std::uint32_t j = 0; j < m; ++j) {
        const std::uint32_t at = rank[j] + taken[rank[j]]++;
        rows[at] = j * kRowBytes;
        placed[at] = w[j];
    }
    for (std::uint32_t k = 1; k < m;) {
        if (placed[k] != placed[k - 1]) [[likely]] {
            ++k;
            continue;
        }
        std::uint32_t e = k + 1;
        while (e < m && placed[e] == placed[k]) ++e;
        if (e - (k - 1) > kTiedRun) return false;
        // rows[k - 1 .. e) share their first kKeyBytes + 8 bytes, or end within them.
        for (std::uint32_t i = k; i < e; ++i) {
            const std::uint32_t x = rows[i];
            std::uint32_t j = i;
            for (; j > k - 1 && cmp.less(p + x, p + rows[j - 1], kKeyBytes + 8); --j)
                rows[j] = rows[j - 1];
            rows[j] = x;
        }
        k = e;
    }
    return true;
}

// Writes the order of the rows of the cluster at head p (m members, one row apart) to
// rows[0 .. m), as offsets from p, in suffix order, through idx[0 .. m) and tmp[0 .. m).
// Neighbouring members share long prefixes, so those are measured once; two members i < k then
// share at least the least of the ones between them, and the bytes right there decide unless
// they are equal too. False when the budget of `cmp` is spent.
template <class Kernels, class Cmp>
bool order_cluster(const std::uint8_t* text, std::uint32_t n, Cmp& cmp, std::uint32_t p,
                   std::uint32_t m, std::uint32_t* rows, std::uint32_t* idx, std::uint32_t* tmp) {
    if (m == 2) {
        // A third of the chains start with a cluster of two, which its two words nearly always
        // order.
        const std::uint64_t a = cmp.word(p, kKeyBytes), b = cmp.word(p + kRowBytes, kKeyBytes);
        if (a != b) {
            cmp.charge(32);
            const std::uint32_t first = b < a ? kRowBytes : 0;
            rows[0] = first;
            rows[1] = kRowBytes - first;
            return !cmp.spent();
        }
    }
    if (m <= kRankedCluster && rank_by_words<Kernels>(cmp, p, m, rows)) return !cmp.spent();
    // least[t][j]: the least of link_lcp[j .. j + 2^t), for the minimum over any range in two
    // look-ups (only the levels that m needs are filled).
    constexpr int kLevels = 8;
    static_assert((1u << kLevels) > kSizeLimit);
    std::uint32_t least[kLevels][kSizeLimit];
    std::uint32_t* const link_lcp = least[0];
    for (std::uint32_t j = 0; j + 1 < m; ++j)
        link_lcp[j] = cmp.lcp(p + j * kRowBytes, p + (j + 1) * kRowBytes);
    if (m <= kRankedCluster) {
        rank_cluster(text, n, cmp, p, m, link_lcp, rows);
        return !cmp.spent();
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
    auto before = [&](std::uint32_t i, std::uint32_t k) {  // i < k
        const int t = 31 - __builtin_clz(k - i);
        const std::uint32_t x = least[t][i];
        const std::uint32_t y = least[t][k - (1u << t)];
        const std::uint32_t l = x < y ? x : y;
        const std::uint32_t a = p + i * kRowBytes;
        const std::uint32_t b = p + k * kRowBytes;
        if (b + l == n) return false;
        if (text[a + l] != text[b + l]) return text[a + l] < text[b + l];
        return cmp.less(a, b, l + 1);
    };
    auto less = [&](std::uint32_t i, std::uint32_t k) {
        return i < k ? before(i, k) : !before(k, i);
    };
    if (!sort_by(idx, m, tmp, cmp, less)) return false;
    for (std::uint32_t j = 0; j < m; ++j) rows[j] = idx[j] * kRowBytes;
    return true;
}

}  // namespace
}  // namespace corvanex::suffix
