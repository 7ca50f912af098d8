#pragma once
// AstroBWTv3 for a batch of inputs on one thread, with the same results as astrobwtv3_hash.
//
// Each input's history is built and suffix-sorted into a lane of its own; the suffix arrays of
// the whole batch are then hashed side by side by one multi-lane SHA-256 call, which costs about
// as much as hashing one of them alone. Every buffer is made by the constructor: hashing
// allocates nothing, takes no lock and touches no shared state. One hasher per thread.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "corvanex/kernels.hpp"

namespace corvanex {

class AstroContext;
namespace suffix {
class SuffixSorter;
}

class AstroBatchHasher {
  public:
    static constexpr std::size_t kMaxLanes = 32;

    // The selected kernels (selected_kernels()).
    AstroBatchHasher();
    // Given kernels, each of which must pass its self-test, and 1 <= lanes <= kMaxLanes.
    explicit AstroBatchHasher(const KernelChoice& choice);
    ~AstroBatchHasher();

    AstroBatchHasher(const AstroBatchHasher&) = delete;
    AstroBatchHasher& operator=(const AstroBatchHasher&) = delete;

    // The most inputs one call of hash() takes.
    std::size_t lanes() const { return choice_.lanes; }
    const KernelChoice& kernels() const { return choice_; }

    // out[k] = astrobwtv3_hash(in[k]) for k < count, 1 <= count <= lanes(). `out` may be `in`.
    void hash(const std::uint8_t (*in)[32], std::uint8_t (*out)[32], std::size_t count);

    // One input, for callers without a batch.
    void hash_one(const std::uint8_t in[32], std::uint8_t out[32]);

    // Heap memory this hasher owns: loop context, sorter scratch and suffix-array lanes.
    std::size_t memory_bytes() const;

  private:
    struct LaneArrays;

    KernelChoice choice_;
    std::unique_ptr<AstroContext> context_;
    std::unique_ptr<suffix::SuffixSorter> sorter_;
    std::unique_ptr<LaneArrays> arrays_;
};

}  // namespace corvanex
