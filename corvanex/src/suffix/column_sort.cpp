// Choice of the row-structured sort's variant: the widest one the processor runs, once it has
// given the portable variant's results on a self-test.
#include "suffix/column_sort.hpp"

#include <cstring>
#include <vector>

namespace corvanex::suffix {
namespace {

// Scratch memory of its own, for the self-test.
class OwnedScratch {
public:
    explicit OwnedScratch(std::uint32_t capacity)
        : items_(2 * std::size_t{ColumnScratch::head_capacity(capacity)}),
          hist_(3 * 256),
          rows_(ColumnScratch::row_capacity(capacity)),
          runs_(ColumnScratch::run_capacity(capacity)),
          group_(ColumnScratch::group_entries(capacity)),
          group2_(group_.size()) {
        // These are raw pointers into the vectors, so they are taken once the vectors have their
        // final size. A copy of the object would still point into the original's memory. items_
        // holds two arrays back to back: the heads as found, then the sorted ones.
        scratch_ = ColumnScratch{items_.data(),
                                 items_.data() + ColumnScratch::head_capacity(capacity),
                                 hist_.data(),
                                 rows_.data(),
                                 runs_.data(),
                                 group_.data(),
                                 group2_.data(),
                                 static_cast<std::uint32_t>(group_.size())};
    }
    const ColumnScratch& get() const { return scratch_; }

private:
    std::vector<std::uint64_t> items_;
    std::vector<std::uint32_t> hist_, rows_, runs_, group_, group2_;
    ColumnScratch scratch_;
};

// Rows like a history's, small enough to sort at start-up: fresh random rows now and then,
// near-copies between them with one range rewritten again and again, some of it into runs of
// zeros, and byte 255 always rewritten.
std::vector<std::uint8_t> sample_rows(std::uint32_t rows, std::uint64_t seed) {
    std::uint64_t x = seed;
    // A xorshift step, so a fixed seed gives the same rows on every run. The seed must not be 0,
    // from which the shifts produce only zeros.
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return static_cast<std::uint32_t>(x >> 24);
    };
    std::vector<std::uint8_t> t(rows * kRowBytes);
    std::uint32_t lo = 10, hi = 30;
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint8_t* const row = t.data() + r * kRowBytes;
        // Row 0 has no row above it to copy, so it is random whatever the generator gives.
        if (r == 0 || next() % 4 == 0) {
            for (std::uint32_t c = 0; c < kRowBytes; ++c) row[c] = static_cast<std::uint8_t>(next());
            continue;
        }
        std::memcpy(row, row - kRowBytes, kRowBytes);
        if (next() % 4 == 0) {
            // The range spans at most 32 columns and ends before column 255: lo = 240 with length
            // 32 gives 272, cut to 255. It stays in force for later rows until drawn again.
            lo = next() % 250;
            hi = lo + next() % 33;
            hi = hi > 255 ? 255 : hi;
        }
        const std::uint32_t op = next();
        for (std::uint32_t c = lo; c < hi; ++c)
            row[c] = op % 3 == 0 ? 0 : static_cast<std::uint8_t>(row[c] * 5 + op);
        row[255] = static_cast<std::uint8_t>(next());
    }
    return t;
}

bool same_results(ColumnSortFn candidate) {
    std::vector<std::vector<std::uint8_t>> texts;
    texts.push_back(sample_rows(40, 1));
    texts.push_back(sample_rows(33, 2));
    // 8448 - 200 = 8248 bytes: 32 full rows and 56 bytes of another, so this text ends inside a
    // row.
    texts.back().resize(33 * kRowBytes - 200);
    texts.push_back(std::vector<std::uint8_t>(3000, 0));
    // The last three texts are no longer than one key of 3 bytes.
    texts.push_back({1});
    texts.push_back({2, 1});
    texts.push_back({7, 7, 7});
    for (auto& t : texts) {
        const auto n = static_cast<std::uint32_t>(t.size());
        OwnedScratch a(n), b(n);
        // The extra entry at n starts as -1 in both arrays, so comparing the whole vectors also
        // shows a stray write of another value there.
        std::vector<std::int32_t> want(n + 1, -1), got(n + 1, -1);
        std::vector<std::uint8_t> padded(t);
        padded.resize(t.size() + 64, 0x5A);
        const bool ok_want = column_sort_portable(padded.data(), n, want.data(), a.get());
        const bool ok_got = candidate(padded.data(), n, got.data(), b.get());
        // Giving up must agree too. When both give up, the arrays are clobbered and there is
        // nothing to compare.
        if (ok_want != ok_got) return false;
        if (ok_want && want != got) return false;
    }
    return true;
}

}  // namespace

bool cpu_supports(ColumnKernel kernel) {
#if defined(CORVANEX_SUFFIX_X86)
    __builtin_cpu_init();
    switch (kernel) {
        case ColumnKernel::portable:
            return true;
        case ColumnKernel::avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
        case ColumnKernel::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    }
    return false;
#else
    return kernel == ColumnKernel::portable;
#endif
}

// Does not ask the processor: the caller checks cpu_supports first. In a build without the x86
// variants each kernel maps to the portable function.
ColumnSortFn column_sort_variant(ColumnKernel kernel) {
    switch (kernel) {
#if defined(CORVANEX_SUFFIX_X86)
        case ColumnKernel::avx512:
            return column_sort_avx512;
        case ColumnKernel::avx2:
            return column_sort_avx2;
#endif
        default:
            return column_sort_portable;
    }
}

ColumnSortFn best_column_sort() {
    static const ColumnSortFn best = [] {
        // Widest first. The processor check must come before the self-test, which executes the
        // variant and would fault on an unsupported instruction. The static initialiser runs once,
        // even with several threads calling.
        for (ColumnKernel k : {ColumnKernel::avx512, ColumnKernel::avx2})
            if (cpu_supports(k) && same_results(column_sort_variant(k)))
                return column_sort_variant(k);
        return column_sort_variant(ColumnKernel::portable);
    }();
    return best;
}

}  // namespace corvanex::suffix
