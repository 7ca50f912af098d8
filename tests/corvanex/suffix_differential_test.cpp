// The suffix sorter against libdivsufsort, entry by entry: real AstroBWTv3 histories, texts of
// the same shape, and degenerate texts that push it onto its general path.

#include <divsufsort.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <corvanex/kernels.hpp>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "history.hpp"
#include "suffix/suffix_sorter.hpp"

namespace corvanex::suffix {
namespace {

std::vector<std::int32_t> reference_sa(const std::vector<std::uint8_t>& text) {
    if (text.empty()) return {};
    std::vector<std::int32_t> sa(text.size() + 1);
    EXPECT_EQ(divsufsort(text.data(), sa.data(), static_cast<std::int32_t>(text.size())), 0);
    sa.resize(text.size());
    return sa;
}

// Index of the first entry where the arrays differ, or -1.
long first_difference(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// Number of histories to check; CORVANEX_SUFFIX_HISTORIES raises it for manual runs.
int history_count(int fallback) {
    const char* env = std::getenv("CORVANEX_SUFFIX_HISTORIES");
    return env ? std::atoi(env) : fallback;
}

// The kernels of the structured sort that this processor runs.
std::vector<Kernel> supported_kernels() {
    std::vector<Kernel> v;
    for (Kernel k : kernels())
        if (supported(k)) v.push_back(k);
    return v;
}

class SuffixDifferential : public ::testing::Test {
  protected:
    // Sorts `text` every way the sorter offers, with every variant, and compares each result
    // with libdivsufsort's. Returns how many variants fell back to the general construction.
    int expect_reference(const std::vector<std::uint8_t>& text, const std::string& what) {
        const std::vector<std::int32_t> want = reference_sa(text);
        const auto n = static_cast<std::uint32_t>(text.size());
        std::vector<std::int32_t> got;
        // With padding of arbitrary bytes after the text, as the pipeline hands it over.
        std::vector<std::uint8_t> padded(text);
        padded.resize(text.size() + SuffixSorter::kPadding, 0xA5);
        int fell_back = 0;
        for (Kernel k : supported_kernels()) {
            sorter_.use_kernel(k);
            got.assign(n + 1, -7);
            sorter_.sort(text.data(), n, got.data());
            got.resize(n);
            EXPECT_EQ(first_difference(got, want), -1)
                << what << " (sort, " << kernel_name(k) << ", n = " << n << ")";
            fell_back += sorter_.last_fell_back();

            got.assign(n + 1, -7);
            sorter_.sort_padded(padded.data(), n, got.data());
            got.resize(n);
            EXPECT_EQ(first_difference(got, want), -1)
                << what << " (sort_padded, " << kernel_name(k) << ", n = " << n << ")";
        }
        got.assign(n + 1, -7);
        sorter_.sort_general(text.data(), n, got.data());
        got.resize(n);
        EXPECT_EQ(first_difference(got, want), -1) << what << " (sort_general, n = " << n << ")";
        return fell_back;
    }

    SuffixSorter sorter_;
};

TEST_F(SuffixDifferential, RealHistories) {
    auto hist = std::make_unique<History>();
    std::mt19937_64 rng(20240601);
    const int count = history_count(2000);
    const std::vector<Kernel> kernels = supported_kernels();
    int fell_back = 0;
    std::vector<std::int32_t> got;
    for (int i = 0; i < count; ++i) {
        std::uint8_t in[32];
        for (auto& b : in) b = static_cast<std::uint8_t>(rng());
        build_history(in, *hist);
        const std::uint32_t n = hist->sort_len;
        const std::vector<std::uint8_t> text(hist->bytes, hist->bytes + n);
        const std::vector<std::int32_t> want = reference_sa(text);
        // The history buffer itself is padded: sorted in place, as the pipeline does.
        const Kernel k = kernels[static_cast<std::size_t>(i) % kernels.size()];
        sorter_.use_kernel(k);
        got.assign(n, -7);
        sorter_.sort_padded(hist->bytes, n, got.data());
        fell_back += sorter_.last_fell_back();
        ASSERT_EQ(first_difference(got, want), -1) << "history " << i << ", " << kernel_name(k);
    }
    // Histories are what the structured path is for; falling back would cost several times
    // the time.
    EXPECT_EQ(fell_back, 0);
}

// Random first row; each next row a copy of the one before with a range of up to 32 bytes and
// byte 255 rewritten, or, one time in four, fresh random bytes; cut at a random length.
std::vector<std::uint8_t> synthetic_history(std::mt19937_64& rng) {
    std::vector<std::uint8_t> t(277 * 256);
    for (int c = 0; c < 256; ++c) t[c] = static_cast<std::uint8_t>(rng());
    unsigned lo = 0, hi = 0;
    for (int r = 1; r < 277; ++r) {
        std::uint8_t* row = t.data() + 256 * r;
        std::copy(row - 256, row, row);
        if (rng() % 4 == 0) {
            for (int c = 0; c < 256; ++c) row[c] = static_cast<std::uint8_t>(rng());
            continue;
        }
        if (rng() % 4 == 0) {  // a new range, else the one before again
            lo = rng() % 256;
            hi = std::min<unsigned>(255, lo + rng() % 33);
        }
        const std::uint8_t op = static_cast<std::uint8_t>(rng());
        for (unsigned c = lo; c < hi; ++c) row[c] = static_cast<std::uint8_t>(row[c] * 3 + op);
        row[255] = static_cast<std::uint8_t>(rng());
    }
    t.resize(65792 + rng() % (70911 - 65792 + 1));
    return t;
}

TEST_F(SuffixDifferential, SyntheticHistories) {
    std::mt19937_64 rng(7);
    const int count = history_count(2000) / 4;
    for (int i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> text = synthetic_history(rng);
        const std::vector<std::int32_t> want = reference_sa(text);
        std::vector<std::int32_t> got(text.size());
        sorter_.sort(text.data(), static_cast<std::uint32_t>(text.size()), got.data());
        ASSERT_EQ(first_difference(got, want), -1) << "synthetic history " << i;
    }
}

std::vector<std::uint8_t> periodic(std::size_t n, std::size_t period, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> unit(period);
    for (auto& b : unit) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = unit[i % period];
    return t;
}

TEST_F(SuffixDifferential, DegenerateTexts) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> text;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte", {42}});
    cases.push_back({"two bytes", {9, 3}});
    cases.push_back({"two equal bytes", {5, 5}});
    cases.push_back({"all zero", std::vector<std::uint8_t>(70912, 0)});
    cases.push_back({"all 0xFF", std::vector<std::uint8_t>(5000, 0xFF)});
    for (std::size_t period : {1, 2, 3, 7, 255, 256, 257, 512})
        cases.push_back({"period " + std::to_string(period), periodic(70912, period, period)});
    {
        std::vector<std::uint8_t> all(256);
        for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
        cases.push_back({"all byte values", all});
        std::vector<std::uint8_t> down(all.rbegin(), all.rend());
        cases.push_back({"all byte values, descending", down});
    }
    {
        std::mt19937_64 rng(3);
        std::vector<std::uint8_t> t(70911);
        for (auto& b : t) b = static_cast<std::uint8_t>(rng());
        cases.push_back({"random", t});
        for (auto& b : t) b = static_cast<std::uint8_t>(rng() % 2);
        cases.push_back({"random bits", t});
        // A long repeat: the same 20,000 random bytes three times, then a tail.
        std::vector<std::uint8_t> rep(20000);
        for (auto& b : rep) b = static_cast<std::uint8_t>(rng());
        std::vector<std::uint8_t> r3;
        for (int k = 0; k < 3; ++k) r3.insert(r3.end(), rep.begin(), rep.end());
        r3.insert(r3.end(), rep.begin(), rep.begin() + 777);
        cases.push_back({"long repeat", r3});
        // Rows that repeat exactly, and rows with runs of one byte value.
        std::vector<std::uint8_t> rows = periodic(70912, 256, 11);
        for (std::size_t r = 3; r < 277; r += 5) rows[r * 256 + 100] ^= 1;
        cases.push_back({"exact rows with rare edits", rows});
        std::vector<std::uint8_t> runs(70000);
        for (std::size_t i = 0; i < runs.size(); ++i)
            runs[i] = (i / 256) % 3 == 0 && i % 256 < 200 ? 0 : static_cast<std::uint8_t>(rng());
        cases.push_back({"rows of zero runs", runs});
    }
    for (const Case& c : cases) expect_reference(c.text, c.name);
}

// Rows of random bytes, some of them copied from the row above over ranges of columns. The
// heads of the row above in such a range have clusters of two and form a chain, which starts
// at the right end of the range and runs left to its left end; a head in column 255 continues
// a chain of the row below. The cases put those ends at the edges of groups of eight columns,
// inside them, and across rows.
TEST_F(SuffixDifferential, ChainsOfCopiedRanges) {
    struct Copy {
        unsigned row, lo, hi;  // row `row` takes the bytes of the row above in [lo, hi)
    };
    struct Case {
        const char* name;
        std::vector<Copy> copies;
    };
    const std::vector<Case> cases = {
        {"new chain in a group's lowest column, run ends at a group's edge", {{5, 8, 19}}},
        {"new chain and run end inside groups", {{5, 13, 40}}},
        {"run reaches column 0", {{5, 0, 11}}},
        {"new chain in column 255", {{5, 240, 256}, {6, 0, 2}}},
        {"chain carried across rows", {{5, 200, 256}, {6, 0, 40}}},
        {"whole rows", {{5, 0, 256}, {6, 0, 256}, {9, 0, 256}}},
        {"broken runs", {{5, 0, 100}, {5, 101, 180}, {5, 181, 256}, {7, 60, 200}}},
        {"heads of a row in exactly two groups", {{5, 0, 10}, {5, 24, 256}}},
        {"neighbouring chains of different sizes", {{5, 30, 90}, {6, 30, 60}, {8, 64, 72}}},
    };
    std::mt19937_64 rng(99);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> t(12 * 256);
        for (auto& b : t) b = static_cast<std::uint8_t>(rng());
        for (const Copy& k : c.copies)
            for (unsigned col = k.lo; col < k.hi; ++col)
                t[k.row * 256 + col] = t[(k.row - 1) * 256 + col];
        EXPECT_EQ(expect_reference(t, c.name), 0) << c.name;
    }
}

// Runs of one byte value in history-shaped rows: their suffixes share keys and are told apart by
// how long their runs are and what ends them. The lengths straddle 63 bytes, beyond which runs
// are not measured; the runs end in lower and higher bytes, one reaches the end of the text, and
// the rows below copy some of them (clusters) and rewrite others (single heads).
TEST_F(SuffixDifferential, RunsOfOneByte) {
    std::mt19937_64 rng(21);
    for (std::uint8_t value : {0x00, 0x7F, 0xFF}) {
        std::vector<std::uint8_t> t(277 * 256);
        for (int c = 0; c < 256; ++c) t[c] = static_cast<std::uint8_t>(rng());
        unsigned rewrite = 0, rewrite_len = 0;
        for (unsigned r = 1; r < 277; ++r) {
            std::uint8_t* const row = t.data() + 256 * r;
            std::copy(row - 256, row, row);
            for (unsigned c = 0; c < 256; ++c)
                if (r % 8 == 0 || c == 255 || (c >= rewrite && c < rewrite + rewrite_len) ||
                    c % 64 == r % 64)
                    row[c] = static_cast<std::uint8_t>(rng());
            rewrite_len = 0;
            // Copied once (the row after next is fresh) or rewritten by the next row.
            if (r % 32 == 6 || r % 64 == 22) {
                const unsigned len = 50 + (r * 7) % 30;  // 50 to 79 bytes
                const unsigned at = (r * 37) % 150;
                std::fill(row + at, row + at + len, value);
                if (r % 64 == 22) rewrite = at, rewrite_len = len;
            }
        }
        std::fill(t.end() - 70, t.end(), value);
        EXPECT_EQ(expect_reference(t, "runs of " + std::to_string(value)), 0);
    }
}

// Runs of zeros in rows that the next row rewrites: hundreds of single heads with one key whose
// words share their top byte, the runs' length. Long runs give them all one word, which only
// comparisons order; many short runs give them different words.
TEST_F(SuffixDifferential, ManyRunsOfZeros) {
    struct Case {
        const char* name;
        unsigned length;  // of each run
        unsigned runs;    // per row, 18 bytes apart
    };
    for (const Case& c : {Case{"long runs of zeros", 80, 1}, Case{"short runs of zeros", 4, 14}}) {
        std::mt19937_64 rng(33);
        std::vector<std::uint8_t> t(277 * 256);
        for (int col = 0; col < 256; ++col) t[col] = static_cast<std::uint8_t>(rng());
        for (unsigned r = 1; r < 277; ++r) {
            std::uint8_t* const row = t.data() + 256 * r;
            std::copy(row - 256, row, row);
            row[255] = static_cast<std::uint8_t>(rng());
            if (r % 12 == 0) {
                const unsigned span = (c.runs - 1) * 18 + c.length + 1;
                for (unsigned k = 0, at = (r * 29) % (256 - span); k < c.runs; ++k, at += 18) {
                    std::fill(row + at, row + at + c.length, 0);
                    row[at + c.length] |= 1;
                }
            } else if (r % 12 == 1) {
                for (unsigned col = 0; col < 256; ++col)
                    row[col] = static_cast<std::uint8_t>(rng());
            }
        }
        EXPECT_EQ(expect_reference(t, c.name), 0) << c.name;
    }
}

// Texts that the structured sort must hand over to the general construction, which must then
// start from scratch whatever the first attempt left in the output.
TEST_F(SuffixDifferential, FallsBackOnTextsUnlikeHistories) {
    const int variants = static_cast<int>(supported_kernels().size());
    EXPECT_EQ(expect_reference(std::vector<std::uint8_t>(70912, 0), "all zero"), variants);
    EXPECT_EQ(expect_reference(periodic(70912, 2, 1), "period 2"), variants);
    std::mt19937_64 rng(9);
    std::vector<std::uint8_t> bits(50000);
    for (auto& b : bits) b = static_cast<std::uint8_t>(rng() % 2);
    EXPECT_EQ(expect_reference(bits, "random bits"), variants);
}

// A history-shaped text too long for the packed head positions: the general construction sorts
// it, with the same result.
TEST(SuffixSorter, TextsBeyondPackedPositionsFallBack) {
    std::mt19937_64 rng(11);
    std::vector<std::uint8_t> text = synthetic_history(rng);
    const std::vector<std::uint8_t> second = synthetic_history(rng);
    text.insert(text.end(), second.begin(), second.end());
    const auto n = static_cast<std::uint32_t>(text.size());
    ASSERT_GT(n, kMaxText);
    SuffixSorter sorter(n);
    std::vector<std::int32_t> got(n);
    sorter.sort(text.data(), n, got.data());
    EXPECT_TRUE(sorter.last_fell_back());
    EXPECT_EQ(first_difference(got, reference_sa(text)), -1);
}

TEST_F(SuffixDifferential, ShortTexts) {
    std::mt19937_64 rng(5);
    for (std::uint32_t n = 0; n < 600; n += 1 + n / 8) {
        for (int alphabet : {1, 2, 4, 256}) {
            std::vector<std::uint8_t> t(n);
            for (auto& b : t) b = static_cast<std::uint8_t>(rng() % alphabet);
            expect_reference(t, "short text, alphabet " + std::to_string(alphabet));
        }
    }
}

TEST(SuffixSorter, OwnsBoundedMemory) {
    SuffixSorter sorter;
    EXPECT_EQ(sorter.capacity(), SuffixSorter::kDefaultCapacity);
    // One huge page.
    EXPECT_LE(sorter.memory_bytes(), std::size_t{2} << 20);
}

TEST(SuffixSorter, SmallerCapacity) {
    SuffixSorter sorter(1000);
    std::vector<std::uint8_t> text(1000);
    std::mt19937_64 rng(4);
    for (auto& b : text) b = static_cast<std::uint8_t>(rng() % 3);
    std::vector<std::int32_t> got(1000);
    sorter.sort(text.data(), 1000, got.data());
    EXPECT_EQ(first_difference(got, reference_sa(text)), -1);
}

TEST(SuffixSorterDeathTest, RefusesTextsLongerThanItsCapacity) {
    SuffixSorter sorter(100);
    std::vector<std::uint8_t> text(101, 1);
    std::vector<std::int32_t> sa(101);
    EXPECT_DEATH(sorter.sort(text.data(), 101, sa.data()), "assertion failed");
}

}  // namespace
}  // namespace corvanex::suffix
