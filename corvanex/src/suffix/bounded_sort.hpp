#pragma once
// A stable sort that gives up when its comparisons have cost too much, for the few suffixes that
// the row-structured sort orders by comparison. File-local, like the rest of that sort.

#include <cstdint>
#include <cstring>

namespace corvanex::suffix {
namespace {

// Sorts v[0 .. m) by `less`: insertion sort on short runs, then merge passes through tmp[0 .. m).
// Returns false as soon as the budget of `cmp` (see SuffixComparer) is spent.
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

}  // namespace
}  // namespace corvanex::suffix
