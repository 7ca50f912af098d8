#pragma once
// Direct comparison of two suffixes of one text, for the few that the structured sort cannot
// order by its keys. Included by each instruction-set variant of that sort, with the variant's
// own mismatch search, so everything here has internal linkage.

#include <cstdint>
#include <cstring>

namespace corvanex::suffix {

// Bytes that must follow text[n - 1] in a buffer handed to the structured sort: it reads whole
// vectors.
inline constexpr std::uint32_t kTextPadding = 64;

namespace {

inline std::uint64_t load_u64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Suffix comparisons that keep count of the bytes they scan, so that a caller can give up on a
// text that needs too many. `Prefix::common_prefix(a, b, limit)` is the length of the common
// prefix of the byte strings at a and b, at most `limit`; it may read up to kTextPadding bytes
// past the limit.
template <class Prefix>
class SuffixComparer {
  public:
    // text[0 .. n) is followed by at least kTextPadding readable bytes.
    SuffixComparer(const std::uint8_t* text, std::uint32_t n, std::uint64_t budget)
        : text_(text), n_(n), budget_(budget) {}

    // The common prefix of the suffixes at a and b, or `cap` if that is less.
    std::uint32_t lcp(std::uint32_t a, std::uint32_t b, std::uint32_t cap = ~0u) {
        std::uint32_t limit = n_ - (a > b ? a : b);
        limit = limit < cap ? limit : cap;
        const std::uint32_t l = Prefix::common_prefix(text_ + a, text_ + b, limit);
        work_ += l + 16;
        return l;
    }

    // True when the suffix at a sorts before the suffix at b (a != b), given that their first
    // `skip` bytes are known to be equal.
    bool less(std::uint32_t a, std::uint32_t b, std::uint32_t skip = 0) {
        const std::uint32_t limit = n_ - (a > b ? a : b);
        if (skip >= limit) return a > b;
        const std::uint32_t l =
            skip + Prefix::common_prefix(text_ + a + skip, text_ + b + skip, limit - skip);
        work_ += l - skip + 16;
        // One suffix is a prefix of the other: the shorter one, which starts later, comes first.
        if (l == limit) return a > b;
        return text_[a + l] < text_[b + l];
    }

    // The eight bytes of the suffix at a from offset `at` on as one big-endian number, with
    // zeros for the bytes past the end of the text: where two of those differ, they order the
    // suffixes (given that the bytes before `at` are equal), since a suffix that ends first is a
    // prefix of the other. Reads up to at + 8 bytes past a, which the padding covers for
    // at <= kTextPadding - 8.
    std::uint64_t word(std::uint32_t a, std::uint32_t at) const {
        const std::uint64_t w = __builtin_bswap64(load_u64(text_ + a + at));
        if (a + at + 8 <= n_) [[likely]]
            return w;
        const std::uint32_t left = a + at < n_ ? n_ - a - at : 0;
        return left == 0 ? 0 : w & (~std::uint64_t{0} << (64 - 8 * left));
    }

    // The text's length, and its byte at a < n.
    std::uint32_t size() const { return n_; }
    std::uint8_t byte(std::uint32_t a) const { return text_[a]; }

    // Other work to count against the budget.
    void charge(std::uint64_t units) { work_ += units; }

    bool spent() const { return work_ > budget_; }
    std::uint64_t work() const { return work_; }

  private:
    const std::uint8_t* text_;
    std::uint32_t n_;
    std::uint64_t work_ = 0;
    std::uint64_t budget_;
};

}  // namespace
}  // namespace corvanex::suffix
