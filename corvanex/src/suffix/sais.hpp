#pragma once
// A general suffix-array construction by induced sorting (SA-IS): linear time for any text,
// whatever its repetitions. Works in caller-owned memory and allocates nothing.

#include <cstddef>
#include <cstdint>

namespace corvanex::suffix {

// Scratch memory for sais(): `buckets` holds at least sais_bucket_words(n) entries and `types`
// at least n bytes.
struct SaisScratch {
    std::int32_t* buckets;
    std::uint8_t* types;
};

// Entries of SaisScratch::buckets needed for a text of n bytes.
constexpr std::size_t sais_bucket_words(std::size_t n) {
    return 2 * (n / 2 + 256);
}

// Writes the suffix array of text[0 .. n) to sa[0 .. n). n < 2^31.
void sais(const std::uint8_t* text, std::int32_t* sa, std::int32_t n, SaisScratch scratch);

}  // namespace corvanex::suffix
