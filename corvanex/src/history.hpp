#pragma once
// The stages before the suffix sort: set-up of the loop state, and the main loop that mutates
// the block and records every intermediate block as one history row.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "branch_ops.hpp"
#include "fnv1a.hpp"
#include "loop_state.hpp"
#include "rc4.hpp"
#include "siphash.hpp"
#include "xxh64.hpp"

namespace corvanex {

inline constexpr std::size_t kHistorySize = 98367;
// Rows 0 .. kMaxIterations-1 hold data; the storage is padded so that vector code may read a
// little past the end.
inline constexpr std::size_t kHistoryStorage = 98432;
inline constexpr unsigned kMinIterations = 261;
inline constexpr unsigned kMaxIterations = 277;
inline constexpr std::uint32_t kMinSortLen = (kMinIterations - 4) * 256;
inline constexpr std::uint32_t kMaxSortLen = (kMaxIterations - 4) * 256 + 0x3FF;

struct History {
    // Row k (256 bytes at 256 * k) is the block after iteration k + 1. Bytes past the last row
    // written are zero.
    alignas(64) std::uint8_t bytes[kHistoryStorage];
    std::uint32_t sort_len;
    std::uint32_t iterations;
};

// The values of one iteration, as the loop leaves them, for tests and the benchmark that follow
// the loop. Row iter_no - 1 equals the row before outside [lo, hi] and byte 255 unless the
// iteration made an RC4 pass over the whole block.
struct IterationTrace {
    std::uint64_t iter_no;
    std::uint64_t selector;
    std::uint8_t op;
    std::uint8_t lo;
    std::uint8_t hi;
    std::uint8_t gap;
    std::uint64_t cur_hash;
    std::uint64_t acc_hash;

    bool rc4_pass() const { return gap <= 0x40; }
};

struct NoTrace {
    void operator()(const IterationTrace&) const noexcept {}
};

// The loop's exchangeable parts: the branch operation, the FNV-1a update and the RC4 pass over
// the block. This one is the reference form.
struct ReferenceLoopOps {
    void apply(LoopState& st, unsigned op, unsigned lo, unsigned hi) const {
        apply_branch_op(st, op, lo, hi);
    }
    // FNV-1a 64 of mix_block[0 .. len). The loop calls it only in iterations that go on to make
    // an RC4 pass, with nothing touching the RC4 state in between, so a fast form may draw that
    // pass's keystream here.
    std::uint64_t prefix_fnv1a(LoopState& st, std::size_t len) const {
        return fnv1a64(st.mix_block, len);
    }
    void rc4_pass(LoopState& st) const { rc4_xor(st.rc4, st.mix_block, kBlockSize); }
};

// The selector of iteration iter_no and what it picks: the branch operation and the range
// [lo, hi) it transforms.
struct BranchChoice {
    std::uint64_t selector;
    unsigned op;
    unsigned lo;
    unsigned hi;
};
inline BranchChoice choose_branch(const LoopState& st, std::uint64_t iter_no) {
    const std::uint64_t selector = st.cur_hash ^ st.acc_hash ^ iter_no;
    const unsigned a = (selector >> 8) & 0xFF;
    const unsigned c = (selector >> 16) & 0xFF;
    const unsigned lo = std::min(a, c);
    unsigned hi = std::max(a, c);
    if (hi - lo > 32) hi = lo + ((hi - lo) & 0x1F);
    return {selector, static_cast<unsigned>(selector & 0xFF), lo, hi};
}

// Stages 1 to 4: key, Salsa20 bytes, RC4 over them into the first block, its FNV-1a 64.
void setup_loop_state(const std::uint8_t in[32], LoopState& st);
// The same with the hand-scheduled RC4 key schedule and pass.
void setup_loop_state_fast(const std::uint8_t in[32], LoopState& st);
// setup_loop_state_fast of in[k] into *st[k] for k < count, two at a time with their RC4 passes
// side by side.
void setup_loop_states_fast(const std::uint8_t (*in)[32], LoopState* const st[], std::size_t count);

// The main loop from a freshly set-up state. Writes rows 0 .. iterations-1, iterations and
// sort_len; leaves the rest of `hist.bytes` as it was. `ops` is ReferenceLoopOps or a
// faster equivalent; `trace` sees every iteration and costs nothing when it is NoTrace.
template <class Ops, class Trace = NoTrace>
void run_main_loop(LoopState& st, History& hist, Ops&& ops, Trace&& trace = {}) {
    std::uint8_t* const b = st.mix_block;
    std::uint64_t iter_no = 0;
    for (;;) {
        ++iter_no;
        const auto [selector, op, lo, hi] = choose_branch(st, iter_no);
        ops.apply(st, op, lo, hi);

        const std::uint8_t gap = static_cast<std::uint8_t>(b[lo] - b[hi]);
        if (gap < 0x10) {
            st.acc_hash += st.cur_hash;
            st.cur_hash = xxh64(b, hi, 0);
        }
        if (gap < 0x20) {  // implies the RC4 pass below
            st.acc_hash += st.cur_hash;
            st.cur_hash = ops.prefix_fnv1a(st, hi);
        }
        if (gap < 0x30) {
            st.acc_hash += st.cur_hash;
            st.cur_hash = siphash24(iter_no, st.acc_hash, b, hi);
        }
        if (gap <= 0x40) ops.rc4_pass(st);
        b[255] ^= b[lo] ^ b[hi];

        std::memcpy(hist.bytes + (iter_no - 1) * kBlockSize, b, kBlockSize);
        trace(IterationTrace{iter_no, selector, static_cast<std::uint8_t>(op),
                             static_cast<std::uint8_t>(lo), static_cast<std::uint8_t>(hi), gap,
                             st.cur_hash, st.acc_hash});

        if (iter_no >= kMaxIterations || (iter_no >= kMinIterations && b[255] >= 0xF0)) break;
    }
    hist.iterations = static_cast<std::uint32_t>(iter_no);
    hist.sort_len = static_cast<std::uint32_t>((iter_no - 4) * 256 +
                                               (((unsigned{b[253]} << 8) | b[254]) & 0x3FF));
}

// For a history buffer reused between inputs: zeroes the rows that an earlier, longer history
// wrote past this one's last row. `rows_written` holds how many rows the earlier one wrote and
// becomes this one's count.
inline void clear_rows_past_end(History& hist, std::uint32_t& rows_written) {
    const std::uint32_t rows = hist.iterations;
    if (rows_written > rows) {
        std::memset(hist.bytes + std::size_t{rows} * kBlockSize, 0,
                    std::size_t{rows_written - rows} * kBlockSize);
    }
    rows_written = rows;
}

// Zeroes `hist`, then runs set-up and the reference loop for `in`.
void build_history(const std::uint8_t in[32], History& hist);

}  // namespace corvanex
