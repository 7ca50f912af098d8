/*
 * Sorts a history's suffixes and digests the resulting array through functions the caller passes
 * in, and supplies a divsufsort and SHA-256 pair for them.
 */
#include "pipeline.hpp"

#include <divsufsort.h>

#include <bit>
#include <vector>

#include "check.hpp"
#include "sha256_digest.hpp"

namespace corvanex {

int divsufsort_sort(const std::uint8_t* text, std::int32_t* sa, std::int32_t n) {
    return divsufsort(text, sa, n);
}

void sha256_suffix_array(std::uint8_t out[32], const std::int32_t* sa, std::uint32_t n) {
    // Here the array's memory already is the byte stream to hash; otherwise it is rebuilt,
    // 0x01020304 becoming 04 03 02 01.
    if constexpr (std::endian::native == std::endian::little) {
        sha256_digest(out, sa, std::size_t{n} * 4);
    } else {
        std::vector<std::uint8_t> le(std::size_t{n} * 4);
        for (std::uint32_t k = 0; k < n; ++k) {
            const auto v = static_cast<std::uint32_t>(sa[k]);
            for (int s = 0; s < 4; ++s) le[4 * k + s] = static_cast<std::uint8_t>(v >> (8 * s));
        }
        sha256_digest(out, le.data(), le.size());
    }
}

void hash_history(std::uint8_t out[32], const History& hist, std::int32_t* sa, SuffixSortFn sort,
                  SuffixDigestFn digest) {
    const int rc = sort(hist.bytes, sa, static_cast<std::int32_t>(hist.sort_len));
    // Checked before the digest, so a failed sort's array is never hashed.
    CORVANEX_CHECK(rc == 0);
    digest(out, sa, hist.sort_len);
}

}  // namespace corvanex
