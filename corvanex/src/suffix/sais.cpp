#include "suffix/sais.hpp"

namespace corvanex::suffix {
namespace {

// Types: 1 for S (the suffix is smaller than the next one), 0 for L. The last suffix is L: it
// is larger than the empty suffix that follows it.
template <class Char>
void classify(const Char* s, std::int32_t n, std::uint8_t* t) {
    t[n - 1] = 0;
    for (std::int32_t i = n - 2; i >= 0; --i)
        t[i] = s[i] < s[i + 1] || (s[i] == s[i + 1] && t[i + 1] != 0);
}

inline bool is_lms(const std::uint8_t* t, std::int32_t i) {
    return i > 0 && t[i] && !t[i - 1];
}

template <class Char>
void count_chars(const Char* s, std::int32_t n, std::int32_t k, std::int32_t* count) {
    for (std::int32_t c = 0; c < k; ++c) count[c] = 0;
    for (std::int32_t i = 0; i < n; ++i) ++count[s[i]];
}

void bucket_heads(const std::int32_t* count, std::int32_t k, std::int32_t* bkt) {
    std::int32_t sum = 0;
    for (std::int32_t c = 0; c < k; ++c) {
        bkt[c] = sum;
        sum += count[c];
    }
}

void bucket_tails(const std::int32_t* count, std::int32_t k, std::int32_t* bkt) {
    std::int32_t sum = 0;
    for (std::int32_t c = 0; c < k; ++c) {
        sum += count[c];
        bkt[c] = sum;
    }
}

// From the LMS suffixes at their bucket tails, places every L suffix (left to right), then
// every S suffix (right to left).
template <class Char>
void induce(const Char* s, std::int32_t* sa, std::int32_t n, std::int32_t k, const std::uint8_t* t,
            const std::int32_t* count, std::int32_t* bkt) {
    bucket_heads(count, k, bkt);
    sa[bkt[s[n - 1]]++] = n - 1;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t j = sa[i] - 1;
        if (j >= 0 && !t[j]) sa[bkt[s[j]]++] = j;
    }
    bucket_tails(count, k, bkt);
    for (std::int32_t i = n - 1; i >= 0; --i) {
        const std::int32_t j = sa[i] - 1;
        if (j >= 0 && t[j]) sa[--bkt[s[j]]] = j;
    }
}

// Two LMS substrings (from one LMS position to the next, inclusive) are equal when their
// characters and types match all the way.
template <class Char>
bool same_lms_substring(const Char* s, std::int32_t n, const std::uint8_t* t, std::int32_t a,
                        std::int32_t b) {
    for (std::int32_t d = 0;; ++d) {
        if (a + d == n || b + d == n) return false;
        if (s[a + d] != s[b + d] || t[a + d] != t[b + d]) return false;
        if (d > 0) {
            const bool end_a = is_lms(t, a + d);
            const bool end_b = is_lms(t, b + d);
            if (end_a || end_b) return end_a && end_b;
        }
    }
}

// The text is s[0 .. n) over [0, k). `count` and `bkt` hold k entries each; deeper levels reuse
// them, so they are rebuilt after the recursion.
template <class Char>
void sais_level(const Char* s, std::int32_t* sa, std::int32_t n, std::int32_t k,
                std::int32_t* count, std::int32_t* bkt, std::uint8_t* t) {
    if (n == 1) {
        sa[0] = 0;
        return;
    }
    classify(s, n, t);
    count_chars(s, n, k, count);

    // Stage 1: sort the LMS substrings by inducing from the LMS positions in text order.
    for (std::int32_t i = 0; i < n; ++i) sa[i] = -1;
    bucket_tails(count, k, bkt);
    for (std::int32_t i = 1; i < n; ++i)
        if (is_lms(t, i)) sa[--bkt[s[i]]] = i;
    induce(s, sa, n, k, t, count, bkt);

    std::int32_t n1 = 0;
    for (std::int32_t i = 0; i < n; ++i)
        if (is_lms(t, sa[i])) sa[n1++] = sa[i];

    // Name the LMS substrings in sorted order; equal substrings share a name. No two LMS
    // positions are adjacent, so pos / 2 indexes a slot of its own in sa[n1 .. n).
    for (std::int32_t i = n1; i < n; ++i) sa[i] = -1;
    std::int32_t names = 0;
    std::int32_t prev = -1;
    for (std::int32_t i = 0; i < n1; ++i) {
        const std::int32_t pos = sa[i];
        if (prev < 0 || !same_lms_substring(s, n, t, pos, prev)) ++names;
        prev = pos;
        sa[n1 + pos / 2] = names - 1;
    }
    std::int32_t* const s1 = sa + n - n1;
    for (std::int32_t i = n - 1, j = n - 1; i >= n1; --i)
        if (sa[i] >= 0) sa[j--] = sa[i];

    // Stage 2: order the LMS suffixes, by recursion when two substrings share a name.
    if (names < n1) {
        sais_level(s1, sa, n1, names, count, bkt, t);
        classify(s, n, t);
        count_chars(s, n, k, count);
    } else {
        for (std::int32_t i = 0; i < n1; ++i) sa[s1[i]] = i;
    }
    for (std::int32_t i = 1, j = 0; i < n; ++i)
        if (is_lms(t, i)) s1[j++] = i;
    for (std::int32_t i = 0; i < n1; ++i) sa[i] = s1[sa[i]];

    // Stage 3: the sorted LMS suffixes at their bucket tails induce all the others.
    for (std::int32_t i = n1; i < n; ++i) sa[i] = -1;
    bucket_tails(count, k, bkt);
    for (std::int32_t i = n1 - 1; i >= 0; --i) {
        const std::int32_t j = sa[i];
        sa[i] = -1;
        sa[--bkt[s[j]]] = j;
    }
    induce(s, sa, n, k, t, count, bkt);
}

}  // namespace

void sais(const std::uint8_t* text, std::int32_t* sa, std::int32_t n, SaisScratch scratch) {
    if (n <= 0) return;
    const std::int32_t words = static_cast<std::int32_t>(sais_bucket_words(n) / 2);
    sais_level(text, sa, n, 256, scratch.buckets, scratch.buckets + words, scratch.types);
}

}  // namespace corvanex::suffix
