#pragma once
// The processors this process may use, and binding mining threads to them. The allowed set is the
// process's CPU affinity mask, which a container's cpuset, systemd's CPUAffinity= and taskset all
// narrow; no thread is ever bound outside it.

#include <optional>
#include <vector>

namespace corvane::miner {

// Logical processors, by the operating system's numbers, grouped by physical core.
using CoreCpus = std::vector<std::vector<unsigned>>;

// The cores that have at least one processor in `allowed`, each keeping only those processors,
// in the order of `cores`.
CoreCpus cores_within(const CoreCpus& cores, const std::vector<unsigned>& allowed);

// The logical processors the process may run on, in ascending order; read once, at the first
// call, from the calling thread's affinity (the program asks before it binds any thread).
// Empty when the mask cannot be read.
const std::vector<unsigned>& allowed_cpus();

// The physical cores (hwloc's order) that have a processor in allowed_cpus(), each with its
// allowed processors; nothing when the topology cannot be read. Read once.
const std::optional<CoreCpus>& allowed_cores();

// Binds the calling thread to one allowed logical processor of allowed core `index`. Returns
// false, leaving the thread unbound, when there is no such core or the binding fails.
bool pin_current_thread_to_core(unsigned index);

}  // namespace corvane::miner
