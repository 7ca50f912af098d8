#include "astro_context.hpp"

#include <cstring>

#include "branch_table.hpp"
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
            ops_[0](b, lo, hi);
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
            ops_[op](b, lo, hi);
            return;
    }
}

AstroContext::AstroContext() : AstroContext(ops::selected()) {}

AstroContext::AstroContext(ops::Kernel kernel)
    : hist_(std::make_unique<History>()), state_(std::make_unique<LoopState>()), ops_(kernel) {
    std::memset(hist_->bytes, 0, sizeof hist_->bytes);
}

const History& AstroContext::build_history(const std::uint8_t in[32]) {
    setup_loop_state(in, *state_);
    run_main_loop(*state_, *hist_, ops_);
    // Rows that the previous input wrote beyond this one's go back to zero.
    const std::uint32_t rows = hist_->iterations;
    if (rows_written_ > rows) {
        std::memset(hist_->bytes + std::size_t{rows} * kBlockSize, 0,
                    std::size_t{rows_written_ - rows} * kBlockSize);
    }
    rows_written_ = rows;
    return *hist_;
}

}  // namespace corvanex
