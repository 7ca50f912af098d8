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

namespace corvanex {

class AstroContext;
namespace ops {
struct Kernel;
}
namespace sha256 {
enum class Kernel;
}
namespace suffix {
class SuffixSorter;
enum class ColumnKernel;
}  // namespace suffix

class AstroBatchHasher {
  public:
    static constexpr std::size_t kMaxLanes = 16;

    // The best kernels of this CPU; as many lanes as its SHA-256 kernel hashes side by side.
    AstroBatchHasher();
    // Chosen kernels and 1 <= lanes <= kMaxLanes, for tests and measurements. The SHA-256 kernel
    // must be supported by this CPU (sha256::kernel_supported); the branch kernel likewise.
    AstroBatchHasher(const ops::Kernel& branch_kernel, sha256::Kernel digest_kernel,
                     std::size_t lanes);
    ~AstroBatchHasher();

    AstroBatchHasher(const AstroBatchHasher&) = delete;
    AstroBatchHasher& operator=(const AstroBatchHasher&) = delete;

    // Sorts with the given variant of the suffix sorter from now on, for tests and
    // measurements; the processor must support it (suffix::cpu_supports).
    void use_sort_variant(suffix::ColumnKernel variant);

    // The most inputs one call of hash() takes.
    std::size_t lanes() const { return lanes_; }

    // out[k] = astrobwtv3_hash(in[k]) for k < count, 1 <= count <= lanes(). `out` may be `in`.
    void hash(const std::uint8_t (*in)[32], std::uint8_t (*out)[32], std::size_t count);

    // One input, for callers without a batch.
    void hash_one(const std::uint8_t in[32], std::uint8_t out[32]);

    // Heap memory this hasher owns: loop context, sorter scratch and suffix-array lanes.
    std::size_t memory_bytes() const;

  private:
    struct LaneArrays;

    std::size_t lanes_;
    int digest_kernel_;  // a sha256::Kernel, or -1 for sha256::hash_many's own choice
    std::unique_ptr<AstroContext> context_;
    std::unique_ptr<suffix::SuffixSorter> sorter_;
    std::unique_ptr<LaneArrays> arrays_;
};

}  // namespace corvanex
