/*
 * Keeps the lanes of a multi-buffer kernel filled from a queue of messages. Each lane makes up to
 * two runs per message, first over the whole blocks in place and then over a padded tail, and the
 * kernel advances all lanes by the shortest remaining run. A lane that ends its tail stores its
 * digest and takes the next message, or idles.
 */
#include "sha256/multi_buffer.hpp"

#include "sha256/padding.hpp"

namespace corvanex::sha256 {
namespace {

// One block is enough for any number of idle lanes, since their step is 0 and the pointer never
// moves.
alignas(64) constexpr std::uint8_t idle_block[block_size] = {};

}  // namespace

template <std::size_t L>
void hash_lanes(LaneKernel<L> kernel, BlockKernel finish, const std::uint8_t* const msgs[],
                const std::size_t lens[], std::size_t count, std::uint8_t (*digests)[digest_size]) {
    Lanes<L> lanes;
    alignas(64) std::uint8_t tails[L][2 * block_size];
    std::size_t msg_of[L];
    std::size_t left[L];  // blocks left in the lane's current run
    bool in_tail[L];
    std::size_t next = 0;
    std::size_t busy = 0;

    auto enter_tail = [&](std::size_t lane) {
        const std::size_t m = msg_of[lane];
        // Only the pointer and the count change here: the lane's state and its step of 64 carry
        // over into the tail.
        const std::size_t whole = lens[m] / block_size * block_size;
        left[lane] = pad_tail(msgs[m] + whole, lens[m], tails[lane]);
        lanes.ptr[lane] = tails[lane];
        in_tail[lane] = true;
    };
    auto start = [&](std::size_t lane) {
        if (next == count) {
            lanes.ptr[lane] = idle_block;
            lanes.step[lane] = 0;
            left[lane] = 0;
            return;
        }
        const std::size_t m = next++;
        msg_of[lane] = m;
        for (int i = 0; i < 8; ++i) lanes.h[i][lane] = initial_state[i];
        lanes.ptr[lane] = msgs[m];
        lanes.step[lane] = block_size;
        left[lane] = lens[m] / block_size;
        in_tail[lane] = false;
        ++busy;
        // A message under 64 bytes has no whole block and goes straight to its tail, as does an
        // empty one.
        if (left[lane] == 0) enter_tail(lane);
    };

    for (std::size_t lane = 0; lane < L; ++lane) start(lane);

    while (busy > 1 || (busy == 1 && next < count)) {
        // No lane may run past its end: with left = {3, 1, 0}, n is 1 and the idle lane does not
        // count.
        const std::size_t n = blocks_to_first_end(left);
        kernel(lanes, n);
        for (std::size_t lane = 0; lane < L; ++lane) {
            if (left[lane] == 0) continue;
            left[lane] -= n;
            if (left[lane] != 0) continue;
            if (!in_tail[lane]) {
                enter_tail(lane);
                continue;
            }
            std::uint32_t state[8];
            for (int i = 0; i < 8; ++i) state[i] = lanes.h[i][lane];
            store_digest(state, digests[msg_of[lane]]);
            --busy;
            start(lane);
        }
    }

    // Reached with count 0, or when the last messages ended in the same round.
    if (busy == 0) return;
    // One message left and nothing waiting: a lane kernel would spend its full width on it.
    std::size_t lane = 0;
    while (left[lane] == 0) ++lane;
    std::uint32_t state[8];
    for (int i = 0; i < 8; ++i) state[i] = lanes.h[i][lane];
    // The kernel has already advanced the pointer, so finish continues at the first block not yet
    // hashed.
    finish(state, lanes.ptr[lane], left[lane]);
    if (!in_tail[lane]) {
        enter_tail(lane);
        finish(state, tails[lane], left[lane]);
    }
    store_digest(state, digests[msg_of[lane]]);
}

// The header declares these widths extern, so a new width needs a line in both places.
template void hash_lanes<2>(LaneKernel<2>, BlockKernel, const std::uint8_t* const[],
                            const std::size_t[], std::size_t, std::uint8_t (*)[digest_size]);
template void hash_lanes<4>(LaneKernel<4>, BlockKernel, const std::uint8_t* const[],
                            const std::size_t[], std::size_t, std::uint8_t (*)[digest_size]);
template void hash_lanes<8>(LaneKernel<8>, BlockKernel, const std::uint8_t* const[],
                            const std::size_t[], std::size_t, std::uint8_t (*)[digest_size]);
template void hash_lanes<16>(LaneKernel<16>, BlockKernel, const std::uint8_t* const[],
                             const std::size_t[], std::size_t, std::uint8_t (*)[digest_size]);
template void hash_lanes<32>(LaneKernel<32>, BlockKernel, const std::uint8_t* const[],
                             const std::size_t[], std::size_t, std::uint8_t (*)[digest_size]);

}  // namespace corvanex::sha256
