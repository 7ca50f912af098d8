#pragma once
// Per-thread state for the stages before the suffix sort: buffers allocated once, a vector
// kernel for the branch operations and the fast RC4 pass. Gives the same history as
// build_history.

#include <cstdint>
#include <memory>

#include "history.hpp"
#include "lane_loops.hpp"
#include "ops/dispatch.hpp"

namespace corvanex {

// Loop operations through a branch-operation kernel (the extra steps of ops 0, 253, 254 and
// 255 are done here around the kernel's chain), the hand-scheduled RC4 pass, and an FNV-1a
// update that draws the following pass's keystream at the same time.
class KernelLoopOps {
  public:
    explicit KernelLoopOps(ops::Kernel kernel) : apply_(ops::table(kernel).apply) {}

    void apply(LoopState& st, unsigned op, unsigned lo, unsigned hi) const {
        if (op - 1 < 252) [[likely]] {
            apply_(st.mix_block, op, lo, hi);
        } else {
            apply_extra(st, op, lo, hi);
        }
    }
    std::uint64_t prefix_fnv1a(LoopState& st, std::size_t len);
    void rc4_pass(LoopState& st);

  private:
    void apply_extra(LoopState& st, unsigned op, unsigned lo, unsigned hi) const;

    ops::ApplyFn apply_;
    bool keystream_ready_ = false;
    alignas(32) std::uint8_t keystream_[kBlockSize];
};

class AstroContext {
  public:
    // The most inputs that build_histories takes at once.
    static constexpr std::size_t kLanes = kMaxLoopLanes;

    // Uses the selected kernel (ops::selected()).
    AstroContext();
    // `kernel` must be supported by this CPU.
    explicit AstroContext(ops::Kernel kernel);

    AstroContext(const AstroContext&) = delete;
    AstroContext& operator=(const AstroContext&) = delete;

    // Set-up and main loop for `in`, without heap allocation. The history is valid until the
    // next call and equals what build_history gives.
    const History& build_history(const std::uint8_t in[32]);

    // The same for in[0 .. count), 1 <= count <= kLanes, their loops side by side (see
    // run_main_loops); history(k) is that of in[k] until the next call of either.
    void build_histories(const std::uint8_t (*in)[32], std::size_t count);
    const History& history(std::size_t k) const { return *hist_[k]; }

  private:
    std::unique_ptr<History> hist_[kLanes];
    std::unique_ptr<LoopState> state_[kLanes];
    KernelLoopOps ops_;
    // The kernel runs only on CPUs with AVX-512 BW and VL (run_main_loops_avx512).
    bool avx512_;
    // Rows that the previous input of each lane wrote (see clear_rows_past_end).
    std::uint32_t rows_written_[kLanes] = {};
};

}  // namespace corvanex
