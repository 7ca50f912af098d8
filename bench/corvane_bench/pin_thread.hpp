#pragma once
// Binding a thread to one physical processor core, through hwloc.

namespace corvane::bench {

// Binds the calling thread to one logical processor of physical core `index` (0-based, in
// hwloc's order of cores). Returns false, and leaves the thread as it was, when the topology
// cannot be read, there is no such core or the system refuses the binding.
bool pin_current_thread_to_core(unsigned index);

}  // namespace corvane::bench
