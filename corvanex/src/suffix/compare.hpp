#pragma once
// Direct comparison of two suffixes of one text, for the few that the structured sort cannot
// order by its keys.

#include <bit>
#include <cstdint>
#include <cstring>

namespace corvanex::suffix {

// Bytes that must follow text[n - 1] in a buffer handed to these functions: they read words.
inline constexpr std::uint32_t kTextPadding = 64;

inline std::uint64_t load_u64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Length of the longest common prefix of the suffixes at a and b of text[0 .. n), at most
// `limit` (which must not exceed either suffix's length).
inline std::uint32_t common_prefix(const std::uint8_t* text, std::uint32_t a, std::uint32_t b,
                                   std::uint32_t limit) {
    const std::uint8_t* pa = text + a;
    const std::uint8_t* pb = text + b;
    for (std::uint32_t i = 0; i < limit; i += 8) {
        const std::uint64_t x = load_u64(pa + i) ^ load_u64(pb + i);
        if (x != 0) {
            const std::uint32_t d = i + static_cast<std::uint32_t>(std::countr_zero(x)) / 8;
            return d < limit ? d : limit;
        }
    }
    return limit;
}

// Suffix comparisons that keep count of the bytes they scan, so that a caller can give up on a
// text that needs too many.
class SuffixComparer {
public:
    // text[0 .. n) is followed by at least kTextPadding readable bytes.
    SuffixComparer(const std::uint8_t* text, std::uint32_t n, std::uint64_t budget)
        : text_(text), n_(n), budget_(budget) {}

    std::uint32_t lcp(std::uint32_t a, std::uint32_t b) {
        const std::uint32_t limit = n_ - (a > b ? a : b);
        const std::uint32_t l = common_prefix(text_, a, b, limit);
        work_ += l + 8;
        return l;
    }

    // True when the suffix at a sorts before the suffix at b (a != b), given that their first
    // `skip` bytes are known to be equal.
    bool less(std::uint32_t a, std::uint32_t b, std::uint32_t skip = 0) {
        const std::uint32_t limit = n_ - (a > b ? a : b);
        if (skip >= limit) return a > b;
        const std::uint32_t l = skip + common_prefix(text_, a + skip, b + skip, limit - skip);
        work_ += l - skip + 8;
        // One suffix is a prefix of the other: the shorter one, which starts later, comes first.
        if (l == limit) return a > b;
        return text_[a + l] < text_[b + l];
    }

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

}  // namespace corvanex::suffix
