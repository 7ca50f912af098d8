#pragma once
// Per-thread state for the stages before the suffix sort: buffers allocated once, a vector
// kernel for the branch operations and the fast RC4 pass. Gives the same history as
// build_history.

#include <cstdint>
#include <cstring>
#include <memory>

#include "history.hpp"
#include "ops/kernel.hpp"
#include "rc4_window.hpp"

namespace corvanex {

// Loop operations through a branch-operation kernel (the extra steps of ops 0, 253, 254 and
// 255 are done here around the kernel's chain), and RC4 passes whose keystream is drawn ahead.
//
// The keystream of the next pass depends only on the RC4 state, so every operation first draws
// a little more of it, and the FNV-1a update draws the rest while its own chain runs: the RC4
// loads and stores fill the time that the branch to the op's code and the hash chains leave the
// core waiting. The RC4 state in the LoopState therefore runs ahead of the reference's between
// passes (by the bytes kept here); after every pass, and after every re-key, both agree again.
class KernelLoopOps {
 public:
  explicit KernelLoopOps(const ops::Kernel& kernel) : ops_(kernel.ops) {}

  void apply(LoopState& st, unsigned op, unsigned lo, unsigned hi) {
    draw_ahead(st);
    if (op - 1 < 252) [[likely]] {
      ops_[op](st.mix_block, lo, hi);
    } else {
      apply_extra(st, op, lo, hi);
    }
  }
  std::uint64_t prefix_fnv1a(LoopState& st, std::size_t len);
  void rc4_pass(LoopState& st);

  // Drops the keystream drawn ahead. Needed before a loop state that was changed other than by
  // these calls is used again; a state fresh from setup_loop_state (or any with RC4 index i = 0)
  // is recognised without it, because drawing ahead never stops at i = 0.
  void reset() { drawn_ = 0; }

 private:
  // Windows of eight keystream bytes drawn per operation: the pass comes about every fourth
  // iteration and needs 32, and more than a few would fill the reorder window ahead of the op.
#ifndef CORVANEX_WPO
  static constexpr int kWindowsPerOp = 2;
#else
  static constexpr int kWindowsPerOp = CORVANEX_WPO;
#endif

  // Keystream bytes held for the next pass of `st`, or 0 if they were drawn for another state.
  std::size_t drawn_for(const LoopState& st) const {
    return &st == owner_ && st.rc4.i == end_i_ && st.rc4.j == end_j_ ? drawn_ : 0;
  }
  void keep(LoopState& st, std::size_t drawn) {
    owner_ = &st;
    drawn_ = drawn;
    end_i_ = st.rc4.i;
    end_j_ = st.rc4.j;
  }
  void draw_ahead(LoopState& st) {
    std::size_t n = drawn_for(st);
    std::uint32_t* const s = st.rc4.s;
    unsigned i = st.rc4.i;
    std::uint64_t j = st.rc4.j;
    // Whole windows only, none that wraps: i then never comes to rest at 0.
    for (int w = 0; w < kWindowsPerOp && i < 248 && n <= kBlockSize - 8; ++w) {
      const std::uint64_t ks = rc4_window8(s, s + i + 1, j);
      std::memcpy(keystream_ + n, &ks, 8);
      i += 8;
      n += 8;
    }
    st.rc4.i = static_cast<std::uint8_t>(i);
    st.rc4.j = static_cast<std::uint8_t>(j);
    keep(st, n);
  }
  void apply_extra(LoopState& st, unsigned op, unsigned lo, unsigned hi);

  const ops::OpFn* ops_;
  const LoopState* owner_ = nullptr;
  std::size_t drawn_ = 0;
  std::uint8_t end_i_ = 0;
  std::uint8_t end_j_ = 0;
  alignas(32) std::uint8_t keystream_[kBlockSize];
};

class AstroContext {
 public:
  // Uses the best kernel for this CPU.
  AstroContext();
  explicit AstroContext(const ops::Kernel& kernel);

  AstroContext(const AstroContext&) = delete;
  AstroContext& operator=(const AstroContext&) = delete;

  // Set-up and main loop for `in`, without heap allocation. The history is valid until the
  // next call and equals what build_history gives.
  const History& build_history(const std::uint8_t in[32]);

  const History& history() const { return *hist_; }

 private:
  std::unique_ptr<History> hist_;
  std::unique_ptr<LoopState> state_;
  KernelLoopOps ops_;
  std::uint32_t rows_written_ = 0;
};

}  // namespace corvanex
