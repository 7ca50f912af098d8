#include "astro_context.hpp"

#include <cstring>

#include "branch_table.hpp"
#include "check.hpp"
#include "ops/dispatch.hpp"
#include "xxh64.hpp"

namespace corvanex {

std::uint64_t KernelLoopOps::prefix_fnv1a(LoopState& st, std::size_t len) {
    keystream_ready_ = true;
    return rc4_keystream_fnv1a64(st.rc4, keystream_, st.mix_block, len);
}

void KernelLoopOps::rc4_pass(LoopState& st) {
    if (keystream_ready_) {
        keystream_ready_ = false;
        for (std::size_t k = 0; k < kBlockSize; ++k) st.mix_block[k] ^= keystream_[k];
    } else {
        rc4_xor_fast(st.rc4, st.mix_block, kBlockSize);
    }
}

void KernelLoopOps::apply_extra(LoopState& st, unsigned op, unsigned lo, unsigned hi) const {
    std::uint8_t* const b = st.mix_block;
    switch (op) {
        case 0:
            // The swap after every byte cancels in pairs: only an odd count leaves one in place.
            apply_(b, 0, lo, hi);
            if ((hi - lo) & 1) {
                const std::uint8_t chained_lo = b[lo];
                b[lo] = rev_bits8(b[hi]);
                b[hi] = rev_bits8(chained_lo);
            }
            return;
        case 253: {
            const std::uint8_t h = b[hi];
            for (unsigned i = lo; i < hi; ++i) {
                b[i] = branch_chain(253, b[i], h);
                st.acc_hash += st.cur_hash;
                st.cur_hash = xxh64(b, hi, 0);
            }
            return;
        }
        default:  // 254, 255
            rc4_init256_fast(st.rc4, b);
            apply_(b, op, lo, hi);
            return;
    }
}

AstroContext::AstroContext() : AstroContext(ops::selected()) {}

AstroContext::AstroContext(ops::Kernel kernel)
    : ops_(kernel), avx512_(kernel == ops::Kernel::avx512 || kernel == ops::Kernel::avx512vbmi) {
    for (std::size_t k = 0; k < kLanes; ++k) {
        hist_[k] = std::make_unique<History>();
        state_[k] = std::make_unique<LoopState>();
        std::memset(hist_[k]->bytes, 0, sizeof hist_[k]->bytes);
    }
}

const History& AstroContext::build_history(const std::uint8_t in[32]) {
    setup_loop_state_fast(in, *state_[0]);
    run_main_loop(*state_[0], *hist_[0], ops_);
    clear_rows_past_end(*hist_[0], rows_written_[0]);
    return *hist_[0];
}

void AstroContext::build_histories(const std::uint8_t (*in)[32], std::size_t count) {
    CORVANEX_CHECK(count >= 1 && count <= kLanes);
    LaneLoop lanes[kLanes];
    LoopState* states[kLanes];
    for (std::size_t k = 0; k < count; ++k) states[k] = state_[k].get();
    setup_loop_states_fast(in, states, count);
    for (std::size_t k = 0; k < count; ++k) {
        lanes[k].st = state_[k].get();
        lanes[k].hist = hist_[k].get();
    }
#if defined(__x86_64__)
    if (avx512_) {
        run_main_loops_avx512(lanes, count, ops_);
    } else {
        run_main_loops(lanes, count, ops_);
    }
#else
    run_main_loops(lanes, count, ops_);
#endif
    for (std::size_t k = 0; k < count; ++k) clear_rows_past_end(*hist_[k], rows_written_[k]);
}

}  // namespace corvanex
