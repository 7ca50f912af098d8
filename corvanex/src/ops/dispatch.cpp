/*
 * Chooses among the compiled-in branch-operation kernels and checks them against the portable one.
 * A registry, built on first use, gets the kernel list, a preference order and a test that asks
 * whether the CPU can run a kernel before comparing its output. self_test, selected and select go
 * through that registry. supported and table bypass it, so table hands out a kernel's functions
 * whether or not the CPU can run them.
 */
#include "dispatch.hpp"

#include <cstring>

#include "check.hpp"
#include "cpu_features.hpp"
#include "kernel_registry.hpp"
#include "portable.hpp"
#include "x86_kernels.hpp"

namespace corvanex::ops {
namespace {

constexpr Kernel kAll[] = {
    Kernel::portable,
#if CORVANEX_OPS_X86
    Kernel::avx2,
    Kernel::avx512,
    Kernel::avx512vbmi,
#endif
};

// A small deterministic generator for the test blocks.
struct SplitMix {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
};

// Whether `kernel` gives the portable kernel's bytes.
bool passes(const OpTable& k) {
    struct Range {
        unsigned lo, hi;
    };
    // Edge cases of lo and hi: empty ranges at both ends, full 32-byte ranges at both ends, single
    // bytes and odd lengths. With lo = 254 a 32-byte load ends at byte 286, still inside the 288.
    static constexpr Range kRanges[] = {{0, 0},     {0, 32},    {223, 255}, {255, 255},
                                        {254, 255}, {100, 117}, {31, 32},   {7, 38}};
    // The fixed seed gives each kernel the same blocks, so a failure repeats from run to run.
    SplitMix rng{0x5EED};
    alignas(64) std::uint8_t base[288];
    alignas(64) std::uint8_t want[288];
    alignas(64) std::uint8_t got[288];
    for (unsigned op = 0; op < 256; ++op) {
        for (const Range& r : kRanges) {
            for (std::size_t i = 0; i < sizeof base; i += 8) {
                const std::uint64_t v = rng.next();
                std::memcpy(base + i, &v, 8);
            }
            std::memcpy(want, base, sizeof base);
            kPortableKernel.ops[op](want, r.lo, r.hi);
            std::memcpy(got, base, sizeof base);
            k.ops[op](got, r.lo, r.hi);
            // Comparing all 288 bytes, not just lo to hi, also catches a kernel that changes a
            // byte outside its range.
            if (std::memcmp(want, got, sizeof want) != 0) return false;
            // got already holds the transformed bytes, so apply needs a fresh copy. It is tested
            // apart from ops because it may be separate code.
            std::memcpy(got, base, sizeof base);
            k.apply(got, op, r.lo, r.hi);
            if (std::memcmp(want, got, sizeof want) != 0) return false;
        }
    }
    return true;
}

bool supported_here(Kernel kernel) {
    using cpu::Feature;
    switch (kernel) {
        case Kernel::portable:
            return true;
#if CORVANEX_OPS_X86
        case Kernel::avx2:
            return cpu::has(Feature::avx2);
        case Kernel::avx512:
            return cpu::has_all({Feature::avx512f, Feature::avx512bw, Feature::avx512vl});
        case Kernel::avx512vbmi:
            return cpu::has_all(
                {Feature::avx512f, Feature::avx512bw, Feature::avx512vl, Feature::avx512vbmi});
#endif
        default:
            return false;
    }
}

// The default is the first kernel that passes: the table kernel first, whose single apply
// function the loop calls without a mispredicted jump to one of 256 ops, then widest first.
constexpr Kernel kPreference[] = {Kernel::avx512vbmi, Kernel::avx512, Kernel::avx2};

const KernelRegistry<Kernel, 4>& registry() {
    // The && matters: passes executes the kernel's instructions, which would fault on a CPU
    // without them.
    static const KernelRegistry<Kernel, 4> r(
        kAll, kPreference, [](Kernel k) { return supported_here(k) && passes(table(k)); });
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

const OpTable& table(Kernel kernel) {
    switch (kernel) {
#if CORVANEX_OPS_X86
        case Kernel::avx2:
            return kAvx2Kernel;
        case Kernel::avx512:
            return kAvx512Kernel;
        case Kernel::avx512vbmi:
            return kAvx512VbmiKernel;
#endif
        // Without the x86 kernels every value ends here.
        default:
            return kPortableKernel;
    }
}

}  // namespace corvanex::ops
