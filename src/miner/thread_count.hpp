#pragma once

#include <cstdint>
#include <optional>

namespace corvane::miner {

// The number of physical processor cores, or nothing when the topology cannot be read.
std::optional<unsigned> physical_core_count();

// Workers to start: the option when given (0 starts none); otherwise one per physical core,
// falling back to the number of logical processors. Stops the program when the count does not
// fit in 16 bits.
std::uint16_t worker_thread_count(std::optional<std::uint16_t> requested);

}  // namespace corvane::miner
