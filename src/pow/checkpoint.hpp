#pragma once
// The checkpoint interval of a mining thread: after every nonce whose low 7 bits are zero it counts
// its work, looks at the job slot and the stop flag. Runs of nonces evaluated together divide it,
// so that none straddles a checkpoint.

#include <cstdint>

namespace corvane::pow {

inline constexpr std::uint64_t kCheckpointInterval = 128;
static_assert((kCheckpointInterval & (kCheckpointInterval - 1)) == 0, "a power of two");

}  // namespace corvane::pow
