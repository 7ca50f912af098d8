#pragma once
// Hashes any number of independent messages of any lengths with an L-lane kernel.

#include <cstddef>
#include <cstdint>

#include "sha256/constants.hpp"
#include "sha256/lanes.hpp"

namespace corvanex::sha256 {

// Every lane takes the next waiting message as soon as its own has ended; a lane whose message
// reaches its last one or two blocks switches to a padded copy of them on the stack, and a lane
// with nothing left to do idles on a zero block. When only one message is left and none waits,
// `finish` completes it alone. Allocates nothing. `digests` must not overlap any message.
template <std::size_t L>
void hash_lanes(LaneKernel<L> kernel, BlockKernel finish, const std::uint8_t* const msgs[],
                const std::size_t lens[], std::size_t count, std::uint8_t (*digests)[digest_size]);

extern template void hash_lanes<2>(LaneKernel<2>, BlockKernel, const std::uint8_t* const[],
                                   const std::size_t[], std::size_t, std::uint8_t (*)[digest_size]);
extern template void hash_lanes<4>(LaneKernel<4>, BlockKernel, const std::uint8_t* const[],
                                   const std::size_t[], std::size_t, std::uint8_t (*)[digest_size]);
extern template void hash_lanes<8>(LaneKernel<8>, BlockKernel, const std::uint8_t* const[],
                                   const std::size_t[], std::size_t, std::uint8_t (*)[digest_size]);
extern template void hash_lanes<16>(LaneKernel<16>, BlockKernel, const std::uint8_t* const[],
                                    const std::size_t[], std::size_t,
                                    std::uint8_t (*)[digest_size]);
extern template void hash_lanes<32>(LaneKernel<32>, BlockKernel, const std::uint8_t* const[],
                                    const std::size_t[], std::size_t,
                                    std::uint8_t (*)[digest_size]);

}  // namespace corvanex::sha256
