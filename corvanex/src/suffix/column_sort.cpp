// The kernels of the row-structured sort: which this processor runs, their self-test against the
// portable kernel, and the one chosen.
#include "suffix/column_sort.hpp"

#include <cstring>
#include <vector>

#include "check.hpp"
#include "cpu_features.hpp"
#include "kernel_registry.hpp"

namespace corvanex::suffix {
namespace {

// Scratch memory of its own, for the self-test.
class OwnedScratch {
  public:
    explicit OwnedScratch(std::uint32_t capacity)
        : items_(2 * std::size_t{ColumnScratch::head_capacity(capacity)}),
          hist_(kHistWords),
          rows_(ColumnScratch::row_capacity(capacity)),
          runs_(ColumnScratch::run_capacity(capacity)),
          group_(ColumnScratch::group_entries(capacity)),
          group2_(group_.size()) {
        // Points into the vectors above, so those must not be resized afterwards, and a copy of
        // this object would still point at the source's buffers. The second half of items_ serves
        // as the second item array.
        scratch_ =
            ColumnScratch{items_.data(),  items_.data() + ColumnScratch::head_capacity(capacity),
                          hist_.data(),   rows_.data(),
                          runs_.data(),   group_.data(),
                          group2_.data(), static_cast<std::uint32_t>(group_.size())};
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
    // Xorshift state: seed must not be zero, since zero would stay zero. A fixed seed gives the
    // same rows on each run.
    std::uint64_t x = seed;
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
        if (r == 0 || next() % 4 == 0) {
            for (std::uint32_t c = 0; c < kRowBytes; ++c)
                row[c] = static_cast<std::uint8_t>(next());
            continue;
        }
        std::memcpy(row, row - kRowBytes, kRowBytes);
        if (next() % 4 == 0) {
            // lo is at most 249 and hi at most 281 before the cap at 255, so byte 255 stays
            // outside the range. hi may equal lo; the row then differs from the one above in byte
            // 255 at most.
            lo = next() % 250;
            hi = lo + next() % 33;
            hi = hi > 255 ? 255 : hi;
        }
        const std::uint32_t op = next();
        // Modulo 256, times 5 plus op is one-to-one, so bytes that differed still differ: with op
        // = 7, 200 becomes 1007 mod 256 = 239.
        for (std::uint32_t c = lo; c < hi; ++c)
            row[c] = op % 3 == 0 ? 0 : static_cast<std::uint8_t>(row[c] * 5 + op);
        row[255] = static_cast<std::uint8_t>(next());
    }
    return t;
}

// Whether candidate agrees with the portable kernel on each sample, both in accepting the text and
// in the order written.
bool same_results(ColumnSortFn candidate) {
    std::vector<std::vector<std::uint8_t>> texts;
    texts.push_back(sample_rows(40, 1));
    texts.push_back(sample_rows(33, 2));
    // Cuts into the last row, so that the partial-row path runs too. The three tiny texts below
    // are no longer than a key.
    texts.back().resize(33 * kRowBytes - 200);
    texts.push_back(std::vector<std::uint8_t>(3000, 0));
    texts.push_back({1});
    texts.push_back({2, 1});
    texts.push_back({7, 7, 7});
    for (auto& t : texts) {
        const auto n = static_cast<std::uint32_t>(t.size());
        OwnedScratch a(n), b(n);
        // The -1 fill and the extra entry make a skipped place or a write to entry n show up in
        // the comparison.
        std::vector<std::int32_t> want(n + 1, -1), got(n + 1, -1);
        std::vector<std::uint8_t> padded(t);
        // Kernels load whole vectors past the end of the text. The filler is nonzero, so mistaking
        // it for text is not hidden by looking like zeros.
        padded.resize(t.size() + 64, 0x5A);
        const bool ok_want = column_sort_portable(padded.data(), n, want.data(), a.get());
        const bool ok_got = candidate(padded.data(), n, got.data(), b.get());
        if (ok_want != ok_got) return false;
        // When both refuse a text, the arrays may hold partial work and are not compared.
        if (ok_want && want != got) return false;
    }
    return true;
}

bool supported_here(Kernel kernel) {
    using cpu::Feature;
    switch (kernel) {
        case Kernel::portable:
            return true;
#if defined(CORVANEX_SUFFIX_X86)
        case Kernel::avx2:
            return cpu::has_all({Feature::avx2, Feature::bmi1, Feature::bmi2, Feature::popcnt});
        case Kernel::avx512:
            return cpu::has_all({Feature::avx512f, Feature::avx512bw, Feature::avx512vl,
                                 Feature::bmi1, Feature::bmi2, Feature::popcnt});
#endif
        // Without CORVANEX_SUFFIX_X86 the vector kernels end up here, although column_sort_for
        // would give the portable sort for them.
        default:
            return false;
    }
}

constexpr Kernel kAll[] = {
    Kernel::portable,
#if defined(CORVANEX_SUFFIX_X86)
    Kernel::avx2,
    Kernel::avx512,
#endif
};

// Widest first: the default is the widest kernel that passes.
constexpr Kernel kPreference[] = {Kernel::avx512, Kernel::avx2};

const KernelRegistry<Kernel, 3>& registry() {
    // Built once, on first use. The support check must come first, as running a kernel the
    // processor lacks would raise an illegal instruction. The test takes its function from
    // column_sort_for, not from selected(), which would re-enter this initialisation.
    static const KernelRegistry<Kernel, 3> r(kAll, kPreference, [](Kernel k) {
        return supported_here(k) && same_results(column_sort_for(k));
    });
    return r;
}

}  // namespace

std::span<const Kernel> kernels() {
    return kAll;
}

bool supported(Kernel kernel) {
    return supported_here(kernel);
}

bool self_test(Kernel kernel) {
    return registry().passed(kernel);
}

Kernel selected() {
    return registry().selected();
}

void select(Kernel kernel) {
    registry().select(kernel);
}

ColumnSortFn column_sort_for(Kernel kernel) {
    switch (kernel) {
#if defined(CORVANEX_SUFFIX_X86)
        case Kernel::avx512:
            return column_sort_avx512;
        case Kernel::avx2:
            return column_sort_avx2;
#endif
        default:
            return column_sort_portable;
    }
}

}  // namespace corvanex::suffix
