#pragma once
// The row-structured sort, written once and compiled by each instruction-set variant with its own
// kernels (see ColumnKernels). Everything here has internal linkage, so that no variant's code
// can stand in for another's at link time.
//
// Four phases, each in its own header:
//   1. collect (collect_heads.hpp): the heads, row by row from the bottom, packed with their
//      chains, each chain's order of rows found once (cluster_order.hpp);
//   2. radix passes (radix_heads.hpp): the heads in key order;
//   3. write (write_blocks.hpp): the suffix array front to back, noting runs of equal keys;
//   4. settle (settle_ties.hpp): those runs in suffix order (tie_order.hpp).
// All phases draw on one budget of comparisons; a text that spends it is left to the general
// construction.

#include <cstdint>

#include "suffix/collect_heads.hpp"
#include "suffix/column_kernels.hpp"
#include "suffix/column_sort.hpp"
#include "suffix/radix_heads.hpp"
#include "suffix/settle_ties.hpp"
#include "suffix/suffix_compare.hpp"
#include "suffix/write_blocks.hpp"

namespace corvanex::suffix {
namespace {

template <ColumnKernels Kernels>
class ColumnSort {
  public:
    ColumnSort(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa, const ColumnScratch& w)
        : text_(text), n_(n), sa_(sa), w_(w), cmp_(text, n, 64ull * n + (1u << 20)) {}

    // The suffix array, or false when the text is too far from the row shape.
    bool run() {
        if (n_ == 0) return true;
        if (n_ > kMaxText) return false;
        const std::uint32_t count = HeadCollector<Kernels>(text_, n_, w_, cmp_).run();
        if (count == 0) return false;
        sort_heads<Kernels>(w_, count);
        std::uint32_t nruns = 0;
        if (!write_blocks<Kernels>(w_, count, sa_, n_, nruns)) return false;
        return TieSettler<Kernels>(text_, sa_, w_, cmp_).run(nruns);
    }

  private:
    const std::uint8_t* text_;
    std::uint32_t n_;
    std::int32_t* sa_;
    const ColumnScratch& w_;
    SuffixComparer<Kernels> cmp_;
};

}  // namespace
}  // namespace corvanex::suffix
