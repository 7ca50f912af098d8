#pragma once
// What every kernel family (branch operations, SHA-256, suffix sort) keeps about its kernels:
// which ones passed their self-test, the default among them, and the one that start-up selected.

#include <array>
#include <atomic>
#include <cstddef>
#include <span>

#include "check.hpp"

namespace corvanex {

// `Kernel` is an enum whose values run from 0 to Count - 1; the portable kernel always passes.
template <typename Kernel, std::size_t Count>
class KernelRegistry {
  public:
    // Runs `passes(kernel)` once for every kernel of `all` but the portable one (0); the default is
    // the first of `preference` that passed, else the portable kernel.
    template <typename Passes>
    KernelRegistry(std::span<const Kernel> all, std::span<const Kernel> preference,
                   Passes&& passes) {
        passed_[0] = true;
        for (Kernel k : all)
            if (index(k) != 0) passed_[index(k)] = passes(k);
        for (Kernel k : preference) {
            if (passed_[index(k)]) {
                default_ = k;
                break;
            }
        }
    }

    KernelRegistry(const KernelRegistry&) = delete;
    KernelRegistry& operator=(const KernelRegistry&) = delete;

    bool passed(Kernel kernel) const { return passed_[index(kernel)]; }

    // The kernel given to select(), else the default.
    Kernel selected() const {
        const int k = chosen_.load(std::memory_order_relaxed);
        return k < 0 ? default_ : static_cast<Kernel>(k);
    }

    // For start-up, before any thread hashes; the kernel must have passed its self-test.
    void select(Kernel kernel) const {
        CORVANEX_CHECK(passed(kernel));
        chosen_.store(static_cast<int>(kernel), std::memory_order_relaxed);
    }

  private:
    static std::size_t index(Kernel kernel) {
        const auto i = static_cast<std::size_t>(kernel);
        CORVANEX_CHECK(i < Count);
        return i;
    }

    std::array<bool, Count> passed_{};
    Kernel default_{};
    mutable std::atomic<int> chosen_{-1};
};

}  // namespace corvanex
