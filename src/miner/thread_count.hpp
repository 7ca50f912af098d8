#pragma once

#include <cstdint>
#include <optional>

namespace corvane::miner {

// The physical processor cores that the process may run on (those with a logical processor in
// its CPU affinity mask), or nothing when the topology cannot be read.
std::optional<unsigned> allowed_core_count();

// Workers to start: the option when given (0 starts none); otherwise one per allowed physical
// core, falling back to the number of allowed logical processors, then to the number of logical
// processors. Stops the program when the count does not fit in 16 bits.
std::uint16_t worker_thread_count(std::optional<std::uint16_t> requested);

}  // namespace corvane::miner
