// Every kernel this CPU runs against the portable one, and the portable one against the table.
#include <gtest/gtest.h>

#include <corvanex/kernels.hpp>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "branch_table.hpp"
#include "ops/dispatch.hpp"
#include "ops/portable.hpp"

namespace corvanex {
namespace {

struct Range {
    unsigned lo, hi;
};

std::vector<Range> test_ranges(std::mt19937_64& rng) {
    std::vector<Range> r = {{0, 0},     {0, 1},     {0, 32},    {223, 255}, {255, 255},
                            {254, 255}, {240, 255}, {224, 255}, {31, 63},   {100, 101}};
    for (int k = 0; k < 24; ++k) {
        const unsigned lo = rng() % 256;
        const unsigned hi = std::min(255u, lo + static_cast<unsigned>(rng() % 33));
        r.push_back({lo, hi});
    }
    return r;
}

void fill(std::uint8_t* p, std::size_t n, std::mt19937_64& rng) {
    for (std::size_t k = 0; k < n; ++k) p[k] = static_cast<std::uint8_t>(rng());
}

TEST(OpsKernels, PortableMatchesTheTable) {
    std::mt19937_64 rng(1);
    const auto ranges = test_ranges(rng);
    alignas(64) std::uint8_t block[288], before[288];
    for (unsigned op = 0; op < 256; ++op) {
        for (const Range& r : ranges) {
            fill(before, sizeof before, rng);
            std::memcpy(block, before, sizeof block);
            ops::kPortableKernel.ops[op](block, r.lo, r.hi);
            const std::uint8_t h = before[r.hi];
            for (unsigned k = 0; k < sizeof block; ++k) {
                const bool in = k >= r.lo && k < r.hi;
                ASSERT_EQ(block[k], in ? branch_chain(op, before[k], h) : before[k])
                    << "op " << op << " range " << r.lo << ".." << r.hi << " byte " << k;
            }
        }
    }
}

TEST(OpsKernels, EveryRunnableKernelMatchesPortable) {
    int tested = 0;
    for (const ops::Kernel id : ops::kernels()) {
        if (!ops::supported(id)) continue;
        ++tested;
        SCOPED_TRACE(std::string(kernel_name(id)));
        const ops::OpTable& kernel = ops::table(id);
        std::mt19937_64 rng(2);
        const auto ranges = test_ranges(rng);
        alignas(64) std::uint8_t want[288], got[288], applied[288];
        for (unsigned op = 0; op < 256; ++op) {
            for (const Range& r : ranges) {
                for (int rep = 0; rep < 4; ++rep) {
                    fill(want, sizeof want, rng);
                    if (rep == 1) want[r.hi] = 0;  // and_hi forces 0, xor_hi is the identity
                    if (rep == 2) want[r.hi] = 0xFF;
                    std::memcpy(got, want, sizeof got);
                    std::memcpy(applied, want, sizeof applied);
                    ops::kPortableKernel.ops[op](want, r.lo, r.hi);
                    kernel.ops[op](got, r.lo, r.hi);
                    kernel.apply(applied, op, r.lo, r.hi);
                    ASSERT_EQ(0, std::memcmp(want, got, sizeof want))
                        << "op " << op << " range " << r.lo << ".." << r.hi;
                    ASSERT_EQ(0, std::memcmp(want, applied, sizeof want))
                        << "apply, op " << op << " range " << r.lo << ".." << r.hi;
                }
            }
        }
        EXPECT_TRUE(ops::self_test(id));
    }
    EXPECT_GE(tested, 1);
}

// Every byte value through every op, in 32-byte ranges, against the table.
TEST(OpsKernels, EveryByteValueThroughEveryKernel) {
    for (const ops::Kernel id : ops::kernels()) {
        if (!ops::supported(id)) continue;
        SCOPED_TRACE(std::string(kernel_name(id)));
        const ops::OpTable& kernel = ops::table(id);
        alignas(64) std::uint8_t block[288];
        for (unsigned op = 0; op < 256; ++op) {
            for (unsigned h : {0x00u, 0x3Cu, 0xA5u}) {
                for (unsigned start = 0; start < 256; start += 32) {
                    for (unsigned k = 0; k < 32; ++k)
                        block[k] = static_cast<std::uint8_t>(start + k);
                    block[32] = static_cast<std::uint8_t>(h);
                    kernel.ops[op](block, 0, 32);
                    for (unsigned k = 0; k < 32; ++k) {
                        ASSERT_EQ(block[k], branch_chain(op, start + k, h))
                            << "op " << op << " x " << start + k;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace corvanex
