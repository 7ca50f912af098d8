// The rank test decides which matrix the whole network mines with, so it must reproduce plain
// IEEE 754 double arithmetic bit for bit: one rounding per operation, in the order written.
//
// A compiler may contract `a - b * c` into a fused multiply-add (one rounding instead of two)
// whenever the target has FMA, which GCC and Clang do by default under -march=native. A
// contracted elimination can leave a residue on the other side of the 1e-9 threshold, accept a
// matrix that the network rejects, and make every block mined on it invalid. This file is
// therefore compiled with -ffp-contract=off and -fno-fast-math, set on this file alone in
// src/pow/CMakeLists.txt and placed after every flag the build adds, so they always win. The
// checks below stop the build if fast-math or excess precision slips in anyway.

#include <cfloat>
#include <cmath>

#include "pow/matrix.hpp"

#if defined(__FAST_MATH__)
#error "the rank test must not be compiled with fast-math"
#endif
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
#error "the rank test needs double arithmetic without excess precision (use SSE2, not x87)"
#endif

namespace corvane::pow {

int PowMatrix::rank(const PowMatrix& matrix) {
    constexpr double kEpsilon = 1e-9;
    double a[64][64];
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 64; ++c) a[r][c] = static_cast<double>(matrix.at(r, c));
    }

    bool selected[64] = {};
    int rank = 0;
    for (int i = 0; i < 64; ++i) {
        int j = 0;
        while (j < 64 && (selected[j] || std::fabs(a[j][i]) <= kEpsilon)) ++j;
        if (j == 64) continue;

        ++rank;
        selected[j] = true;
        for (int p = i + 1; p < 64; ++p) a[j][p] /= a[j][i];
        for (int k = 0; k < 64; ++k) {
            if (k == j || std::fabs(a[k][i]) <= kEpsilon) continue;
            for (int p = i + 1; p < 64; ++p) a[k][p] = a[k][p] - a[j][p] * a[k][i];
        }
    }
    return rank;
}

}  // namespace corvane::pow
