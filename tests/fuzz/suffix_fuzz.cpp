// The suffix sorter against libdivsufsort, entry by entry, with every variant of the structured
// sort that this processor runs and with the general construction alone.
//
// The first byte chooses the text:
//   even  the rest of the input, as it is;
//   odd   a history-like text built from the input: rows of 256 bytes, each a copy of the row
//         above with a change that the input describes (three bytes per row), until the input
//         ends; the rows after that follow a pseudo-random recipe seeded from the input, as the
//         hash's rows do. Byte 1 gives the number of rows (with bit 1 of the first byte adding
//         21, up to 277), byte 2 how many bytes the last row is cut short by, bytes 3 to 10 the
//         seed.
// A row's change (first byte c, then x and y):
//   c % 8 in 0..2  bytes [x, x + y % 33) rewritten by one byte function, and byte 255 fresh
//   3              a run of one byte value over [x, x + y), cut at the row's end
//   4              a fresh row
//   5              none: an exact copy
//   6              byte x set to y
//   7              bytes [x, x + y % 33) taken from the row two above
// The bytes that follow the text in the sorter's padded form come from the seed too.

#include <divsufsort.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corvanex/kernels.hpp"
#include "fuzz_check.hpp"
#include "suffix/column_sort.hpp"
#include "suffix/suffix_sorter.hpp"

namespace corvane::fuzz {
namespace {

namespace suffix = corvanex::suffix;

constexpr std::uint32_t kRow = 256;
constexpr std::uint32_t kMaxRows = 277;

// xorshift64: the pseudo-random bytes of fresh rows and the recipe's choices.
class Bytes {
  public:
    explicit Bytes(std::uint64_t seed) : x_(seed | 1) {}
    std::uint8_t next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 7;
        x_ ^= x_ << 17;
        return static_cast<std::uint8_t>(x_ >> 32);
    }

  private:
    std::uint64_t x_;
};

// What a row does to the copy of the row above.
struct Change {
    std::uint8_t c, x, y;
};

void apply(const Change& ch, std::uint8_t* row, std::uint32_t r, Bytes& bytes) {
    const std::uint32_t x = ch.x;
    switch (ch.c % 8) {
        case 0:
        case 1:
        case 2: {
            const std::uint32_t end = x + ch.y % 33 < kRow ? x + ch.y % 33 : kRow;
            const auto mul = static_cast<std::uint8_t>(2 * (ch.c >> 3) + 1);
            for (std::uint32_t i = x; i < end; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] * mul + ch.y);
            row[kRow - 1] = bytes.next();
            break;
        }
        case 3: {
            const std::uint32_t end = x + ch.y < kRow ? x + ch.y : kRow;
            const std::uint32_t kind = ch.c >> 3;
            const std::uint8_t value = kind == 0 ? 0 : kind == 31 ? 0xFF : bytes.next();
            std::memset(row + x, value, end - x);
            break;
        }
        case 4:
            for (std::uint32_t i = 0; i < kRow; ++i) row[i] = bytes.next();
            break;
        case 5:
            break;
        case 6:
            row[x] = ch.y;
            break;
        case 7:
            if (r >= 2) {
                const std::uint32_t end = x + ch.y % 33 < kRow ? x + ch.y % 33 : kRow;
                std::memcpy(row + x, row + x - 2 * kRow, end - x);
            }
            break;
    }
}

// The recipe of the rows that the input does not describe: one in four fresh (an RC4 pass),
// else a range of up to 32 bytes rewritten, the same range again three times in four, and now
// and then a run of zeros.
class Recipe {
  public:
    Change next(Bytes& bytes) {
        const std::uint8_t pick = bytes.next();
        if (pick % 4 == 0) return Change{4, 0, 0};
        if (pick % 32 == 1)
            return Change{3, bytes.next(), static_cast<std::uint8_t>(bytes.next() % 80)};
        if (pick % 16 < 4 || first_) {
            x_ = bytes.next();
            len_ = bytes.next() % 33;
            first_ = false;
        }
        return Change{static_cast<std::uint8_t>(bytes.next() & 0xF8), x_, len_};
    }

  private:
    bool first_ = true;
    std::uint8_t x_ = 0, len_ = 0;
};

std::vector<std::uint8_t> history_like(const std::uint8_t* data, std::size_t size,
                                       std::uint64_t& seed) {
    const std::uint8_t mode = data[0];
    const std::uint32_t rows = 1 + (size > 1 ? data[1] : 0) + ((mode >> 1) & 1) * 21;
    const std::uint32_t cut = size > 2 ? data[2] : 0;
    seed = 0;
    for (std::size_t i = 3; i < 11 && i < size; ++i) seed = seed << 8 | data[i];
    Bytes bytes(seed);
    std::vector<std::uint8_t> t(std::size_t{rows} * kRow);
    for (std::uint32_t i = 0; i < kRow; ++i) t[i] = bytes.next();
    std::size_t at = 11;
    Recipe recipe;
    for (std::uint32_t r = 1; r < rows; ++r) {
        std::uint8_t* const row = t.data() + std::size_t{r} * kRow;
        std::memcpy(row, row - kRow, kRow);
        Change ch;
        if (at + 3 <= size) {
            ch = Change{data[at], data[at + 1], data[at + 2]};
            at += 3;
        } else {
            ch = recipe.next(bytes);
        }
        apply(ch, row, r, bytes);
    }
    t.resize(t.size() - (cut < t.size() ? cut : t.size() - 1));
    return t;
}

// Stops the run, naming the first entry where got differs from want.
void expect_equal(const std::vector<std::int32_t>& got, const std::vector<std::int32_t>& want,
                  const char* what) {
    if (got == want) return;
    std::size_t i = 0;
    while (got[i] == want[i]) ++i;
    std::fprintf(stderr, "%s: n = %zu, entry %zu is %d, libdivsufsort has %d\n", what, want.size(),
                 i, got[i], want[i]);
    fail(__FILE__, __LINE__, "suffix array equal to libdivsufsort's");
}

std::vector<std::int32_t> reference(const std::vector<std::uint8_t>& text) {
    std::vector<std::int32_t> sa(text.size());
    if (!text.empty())
        FUZZ_CHECK(divsufsort(text.data(), sa.data(), static_cast<std::int32_t>(text.size())) == 0);
    return sa;
}

}  // namespace
}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane::fuzz;
    if (size == 0) return 0;
    static suffix::SuffixSorter sorter(kMaxRows * kRow);
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    std::vector<std::uint8_t> text;
    if (data[0] % 2 == 0) {
        const std::size_t n = size - 1 < sorter.capacity() ? size - 1 : sorter.capacity();
        text.assign(data + 1, data + 1 + n);
        for (std::size_t i = 0; i < n; ++i) seed = seed * 31 + text[i];
    } else {
        text = history_like(data, size, seed);
    }
    const auto n = static_cast<std::uint32_t>(text.size());
    const std::vector<std::int32_t> want = reference(text);

    // Padding of arbitrary bytes, as the sorter allows.
    std::vector<std::uint8_t> padded(text);
    Bytes bytes(seed ^ 0xA5A5A5A5u);
    for (std::uint32_t i = 0; i < suffix::SuffixSorter::kPadding; ++i)
        padded.push_back(bytes.next());
    std::vector<std::int32_t> got(n);
    for (suffix::Kernel k : suffix::kernels()) {
        if (!suffix::supported(k)) continue;
        sorter.use_kernel(k);
        std::fill(got.begin(), got.end(), -1);
        sorter.sort_padded(padded.data(), n, got.data());
        expect_equal(got, want, std::string(corvanex::kernel_name(k)).c_str());
    }
    std::fill(got.begin(), got.end(), -1);
    sorter.sort_general(text.data(), n, got.data());
    expect_equal(got, want, "general construction");
    return 0;
}
