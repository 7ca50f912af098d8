/*
 * Counts cores with hwloc and falls back to the standard library.
 */
#include "cpu_cores.hpp"

#include <hwloc.h>

#include <thread>

namespace corvane::bench {

unsigned physical_cores() {
    int cores = 0;
    hwloc_topology_t topology;
    if (hwloc_topology_init(&topology) == 0) {
        if (hwloc_topology_load(topology) == 0) {
            // Can be 0 or -1 when the count is unknown, hence the test for a positive number
            // below.
            cores = hwloc_get_nbobjs_by_type(topology, HWLOC_OBJ_CORE);
        }
        hwloc_topology_destroy(topology);
    }
    if (cores > 0) return static_cast<unsigned>(cores);
    const unsigned logical = std::thread::hardware_concurrency();
    return logical > 0 ? logical : 1;
}

}  // namespace corvane::bench
