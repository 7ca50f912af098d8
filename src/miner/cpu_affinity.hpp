#pragma once
// Binding mining threads to physical cores.

namespace corvane::miner {

// Binds the calling thread to one logical processor of physical core `index` (hwloc's order).
// Returns false, leaving the thread unbound, when the topology cannot be read or has no such core.
bool pin_current_thread_to_core(unsigned index);

}  // namespace corvane::miner
