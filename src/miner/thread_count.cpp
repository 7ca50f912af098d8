/*
 * Decides how many workers to start, preferring the requested number, then hwloc's core count,
 * then the logical processor count.
 */
#include "miner/thread_count.hpp"

#include <hwloc.h>

#include <limits>
#include <thread>

#include "miner/fatal.hpp"

namespace corvane::miner {

std::optional<unsigned> physical_core_count() {
    hwloc_topology_t topology = nullptr;
    if (hwloc_topology_init(&topology) != 0) return std::nullopt;
    std::optional<unsigned> count;
    if (hwloc_topology_load(topology) == 0) {
        const int cores = hwloc_get_nbobjs_by_type(topology, HWLOC_OBJ_CORE);
        // Zero or a negative result means hwloc gave no usable core count, so count stays empty
        // and the caller falls back.
        if (cores > 0) count = static_cast<unsigned>(cores);
    }
    // Once init has succeeded the topology must be destroyed, whether or not the load worked.
    hwloc_topology_destroy(topology);
    return count;
}

std::uint16_t worker_thread_count(std::optional<std::uint16_t> requested) {
    if (requested) return *requested;
    // The topology does not change while the program runs: read it once.
    static const std::uint64_t detected = [] {
        if (auto cores = physical_core_count()) return static_cast<std::uint64_t>(*cores);
        const unsigned logical = std::thread::hardware_concurrency();
        // hardware_concurrency may return 0 when the number is unknown; one worker is then used.
        return static_cast<std::uint64_t>(logical == 0 ? 1 : logical);
    }();
    // The count is kept in 64 bits up to this test, so 65,535 passes and 65,536 stops the program
    // instead of wrapping to 0.
    if (detected > std::numeric_limits<std::uint16_t>::max())
        fatal("Doesn't make sense to have more than 65,536 CPU cores");
    return static_cast<std::uint16_t>(detected);
}

}  // namespace corvane::miner
