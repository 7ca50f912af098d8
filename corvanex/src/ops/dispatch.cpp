/*
 * Picks a branch-operation kernel once per process and proves it against the portable one before
 * use. The list is ordered from fallback to most preferred, and best_kernel walks it backwards. A
 * candidate must report CPU support before self_test runs it, since the test executes its
 * instructions.
 */
#include "dispatch.hpp"

#include <array>
#include <cstring>

#include "portable.hpp"
#include "x86_kernels.hpp"

namespace corvanex::ops {
namespace {

constexpr std::array kKernels = {
    &kPortableKernel,
#if CORVANEX_OPS_X86
    &kAvx2Kernel,
    &kAvx512Kernel,
#endif
};

const std::array<Kernel, kKernels.size()> kKernelList = [] {
  std::array<Kernel, kKernels.size()> list{};
  for (std::size_t k = 0; k < kKernels.size(); ++k) list[k] = *kKernels[k];
  return list;
}();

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

}  // namespace

std::span<const Kernel> all_kernels() { return kKernelList; }

bool self_test(const Kernel& k) {
  struct Range {
    unsigned lo, hi;
  };
  // These cover empty, full and end-of-block ranges; at lo = 255 a 32-byte access ends at byte
  // 286, inside the 288-byte buffers.
  static constexpr Range kRanges[] = {{0, 0}, {0, 32}, {223, 255}, {255, 255}, {254, 255},
                                      {100, 117}, {31, 32}, {7, 38}};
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
      std::memcpy(got, base, sizeof base);
      kPortableKernel.ops[op](want, r.lo, r.hi);
      k.ops[op](got, r.lo, r.hi);
      // Comparing the whole buffer also catches writes outside the range.
      if (std::memcmp(want, got, sizeof want) != 0) return false;
    }
  }
  return true;
}

const Kernel& best_kernel() {
  static const Kernel& chosen = []() -> const Kernel& {
    __builtin_cpu_init();
    // The loop stops after index 1, leaving the portable kernel as the untested fallback.
    for (std::size_t k = kKernelList.size(); k-- > 1;) {
      const Kernel& cand = kKernelList[k];
      if (cand.cpu_supported() && self_test(cand)) return cand;
    }
    return kKernelList[0];
  }();
  return chosen;
}

}  // namespace corvanex::ops
