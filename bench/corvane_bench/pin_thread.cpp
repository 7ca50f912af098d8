#include "pin_thread.hpp"

#include <hwloc.h>

namespace corvane::bench {
namespace {

// The topology is read once and then only queried, which hwloc allows from many threads.
class Topology {
  public:
    Topology() {
        if (hwloc_topology_init(&topo_) != 0) return;
        if (hwloc_topology_load(topo_) != 0) {
            hwloc_topology_destroy(topo_);
            return;
        }
        loaded_ = true;
    }
    ~Topology() {
        if (loaded_) hwloc_topology_destroy(topo_);
    }
    Topology(const Topology&) = delete;
    Topology& operator=(const Topology&) = delete;

    hwloc_topology_t get() const { return loaded_ ? topo_ : nullptr; }

  private:
    hwloc_topology_t topo_{};
    bool loaded_ = false;
};

const Topology& topology() {
    static const Topology t;
    return t;
}

}  // namespace

bool pin_current_thread_to_core(unsigned index) {
    hwloc_topology_t topo = topology().get();
    if (topo == nullptr) return false;
    hwloc_obj_t core = hwloc_get_obj_by_type(topo, HWLOC_OBJ_CORE, index);
    if (core == nullptr || core->cpuset == nullptr) return false;
    // One logical processor of the core, so that the thread does not wander between its
    // hardware threads either.
    hwloc_bitmap_t set = hwloc_bitmap_dup(core->cpuset);
    if (set == nullptr) return false;
    hwloc_bitmap_singlify(set);
    const int rc = hwloc_set_cpubind(topo, set, HWLOC_CPUBIND_THREAD);
    hwloc_bitmap_free(set);
    return rc == 0;
}

}  // namespace corvane::bench
