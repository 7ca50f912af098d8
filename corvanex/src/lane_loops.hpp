#pragma once
// The main loop of several inputs at once. Each input's loop runs on its own until an iteration
// needs its RC4 pass; the passes of all the inputs then waiting are drawn side by side, because
// one RC4 keystream spends most of its time waiting on its own loads and stores. Every input gets
// the rows, iteration count and sort length that run_main_loop gives it.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "history.hpp"
#include "loop_state.hpp"
#include "rc4.hpp"
#include "siphash.hpp"
#include "xxh64.hpp"

namespace corvanex {

inline constexpr std::size_t kMaxLoopLanes = kMaxRc4Streams;

// One input's loop: its state and history, and where it stands.
struct LaneLoop {
    LoopState* st = nullptr;
    History* hist = nullptr;
    std::uint64_t iter_no = 0;
    // The range and gap of the iteration that waits for its RC4 pass.
    unsigned lo = 0;
    unsigned hi = 0;
    std::uint8_t gap = 0;
    bool done = false;
};

// The end of an iteration: byte 255, the row, the stop test (and then the history's iteration
// count and sort length). True when the loop has ended.
[[gnu::always_inline]] inline bool end_iteration(LaneLoop& lane, unsigned lo, unsigned hi) {
    std::uint8_t* const b = lane.st->mix_block;
    // The row is copied before byte 255 is stored, into the block and the row alike: a wide load
    // of a byte just stored waits until the store has left the core.
    const std::uint8_t last = b[255] ^ b[lo] ^ b[hi];
    std::uint8_t* const row = lane.hist->bytes + (lane.iter_no - 1) * kBlockSize;
    std::memcpy(row, b, kBlockSize);
    row[255] = last;
    b[255] = last;
    const std::uint64_t iter_no = lane.iter_no;
    if (iter_no < kMaxIterations && (iter_no < kMinIterations || last < 0xF0)) return false;
    lane.hist->iterations = static_cast<std::uint32_t>(iter_no);
    lane.hist->sort_len = static_cast<std::uint32_t>((iter_no - 4) * 256 +
                                                     (((unsigned{b[253]} << 8) | b[254]) & 0x3FF));
    lane.done = true;
    return true;
}

// Runs iterations until one needs its RC4 pass (true; lane.lo, hi and gap describe it, and its
// XXH64 update is done) or the loop ends (false). `ops` applies the branch operations, as
// ReferenceLoopOps::apply does.
template <class Ops>
[[gnu::always_inline]] inline bool run_to_pass(LaneLoop& lane, const Ops& ops) {
    LoopState& st = *lane.st;
    std::uint8_t* const b = st.mix_block;
    for (;;) {
        const auto [selector, op, lo, hi] = choose_branch(st, ++lane.iter_no);
        ops.apply(st, op, lo, hi);

        const std::uint8_t gap = static_cast<std::uint8_t>(b[lo] - b[hi]);
        if (gap < 0x10) {
            st.acc_hash += st.cur_hash;
            st.cur_hash = xxh64(b, hi, 0);
        }
        // Every later update of the iteration comes with the pass.
        if (gap <= 0x40) {
            lane.lo = lo;
            lane.hi = hi;
            lane.gap = gap;
            return true;
        }
        if (end_iteration(lane, lo, hi)) return false;
    }
}

// The SipHash update of an iteration that run_to_pass stopped at with 0x20 <= gap < 0x30: it
// needs no FNV-1a, so it may come before the pass, whose keystream does not touch the block,
// and its chain of rounds then overlaps the pass.
[[gnu::always_inline]] inline void siphash_before_pass(LaneLoop& lane) {
    LoopState& st = *lane.st;
    if (lane.gap < 0x20 || lane.gap >= 0x30) return;
    st.acc_hash += st.cur_hash;
    st.cur_hash = siphash24(lane.iter_no, st.acc_hash, st.mix_block, lane.hi);
}

// The rest of the iteration that run_to_pass stopped at, with `fnv` the FNV-1a 64 of the
// block's first lane.hi bytes and `ks` the pass's keystream, after siphash_before_pass. True when
// the loop has ended.
[[gnu::always_inline]] inline bool finish_pass(LaneLoop& lane, std::uint64_t fnv,
                                               const std::uint8_t ks[kBlockSize]) {
    LoopState& st = *lane.st;
    std::uint8_t* const b = st.mix_block;
    if (lane.gap < 0x20) {
        st.acc_hash += st.cur_hash;
        st.cur_hash = fnv;
        st.acc_hash += st.cur_hash;
        st.cur_hash = siphash24(lane.iter_no, st.acc_hash, b, lane.hi);
    }
    for (std::size_t k = 0; k < kBlockSize; ++k) b[k] ^= ks[k];
    return end_iteration(lane, lane.lo, lane.hi);
}

// The body of run_main_loops, inlined into each of its forms together with the functions above
// (always inlined for that reason), so that each form compiles their block copies and XORs for
// its own instruction set.
template <class Ops>
[[gnu::always_inline]] inline void main_loops_body(LaneLoop* lanes, std::size_t count,
                                                   const Ops& ops) {
    alignas(64) std::uint8_t ks[kMaxLoopLanes][kBlockSize];
    for (;;) {
        LaneLoop* waiting[kMaxLoopLanes];
        Rc4State* rc4[kMaxLoopLanes];
        const std::uint8_t* prefix[kMaxLoopLanes];
        std::size_t len[kMaxLoopLanes];
        std::size_t w = 0;
        for (std::size_t k = 0; k < count; ++k) {
            LaneLoop& lane = lanes[k];
            if (lane.done || !run_to_pass(lane, ops)) continue;
            waiting[w] = &lane;
            rc4[w] = &lane.st->rc4;
            prefix[w] = lane.st->mix_block;
            len[w] = lane.gap < 0x20 ? lane.hi : 0;
            ++w;
        }
        if (w == 0) return;
        for (std::size_t k = 0; k < w; ++k) siphash_before_pass(*waiting[k]);
        std::uint64_t fnv[kMaxLoopLanes];
        rc4_keystreams_fnv1a64(rc4, ks, prefix, len, fnv, w);
        for (std::size_t k = 0; k < w; ++k) finish_pass(*waiting[k], fnv[k], ks[k]);
    }
}

// The main loops of lanes[0 .. count), count <= kMaxLoopLanes, each from a freshly set-up state
// and to a history whose rows past the last one written are left as they were.
template <class Ops>
void run_main_loops(LaneLoop* lanes, std::size_t count, const Ops& ops) {
    main_loops_body(lanes, count, ops);
}

#if defined(__x86_64__)
// run_main_loops for a CPU with AVX-512 BW and VL. The row copies and the keystream XOR then
// load and store 64 bytes at a time; the kernel's next load of 32 bytes, which takes its bytes
// from an earlier store only when that store covers them all, then waits less often for the
// stores to leave the core (the loop about 2.5 % faster than with 16-byte copies on Zen 5).
template <class Ops>
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) void run_main_loops_avx512(
    LaneLoop* lanes, std::size_t count, const Ops& ops) {
    main_loops_body(lanes, count, ops);
}
#endif

}  // namespace corvanex
