#include "miner/cpu_affinity.hpp"

#include <hwloc.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>

namespace corvane::miner {
namespace {

// The physical cores of the machine with their logical processors, or nothing.
std::optional<CoreCpus> machine_cores() {
    hwloc_topology_t topo = nullptr;
    if (hwloc_topology_init(&topo) != 0) return std::nullopt;
    // hwloc's x86 component binds the calling thread to every processor of the machine in turn to
    // read its CPUID, also to processors outside the process's mask; the operating system's view
    // (sysfs) gives the cores without binding anything.
    hwloc_topology_set_components(topo, HWLOC_TOPOLOGY_COMPONENTS_FLAG_BLACKLIST, "x86");
    std::optional<CoreCpus> cores;
    if (hwloc_topology_load(topo) == 0) {
        const int n = hwloc_get_nbobjs_by_type(topo, HWLOC_OBJ_CORE);
        CoreCpus found;
        for (int i = 0; i < n; ++i) {
            const hwloc_obj_t core = hwloc_get_obj_by_type(topo, HWLOC_OBJ_CORE, i);
            if (core == nullptr || core->cpuset == nullptr) continue;
            std::vector<unsigned> cpus;
            for (int cpu = hwloc_bitmap_first(core->cpuset); cpu >= 0;
                 cpu = hwloc_bitmap_next(core->cpuset, cpu))
                cpus.push_back(static_cast<unsigned>(cpu));
            if (!cpus.empty()) found.push_back(std::move(cpus));
        }
        if (!found.empty()) cores = std::move(found);
    }
    hwloc_topology_destroy(topo);
    return cores;
}

// A CPU set of the kernel's dynamic size, large enough for any processor number below `count`.
class KernelCpuSet {
  public:
    explicit KernelCpuSet(unsigned count)
        : count_(count), set_(CPU_ALLOC(count)), size_(CPU_ALLOC_SIZE(count)) {
        if (set_ != nullptr) CPU_ZERO_S(size_, set_);
    }
    ~KernelCpuSet() {
        if (set_ != nullptr) CPU_FREE(set_);
    }
    KernelCpuSet(const KernelCpuSet&) = delete;
    KernelCpuSet& operator=(const KernelCpuSet&) = delete;

    cpu_set_t* get() const { return set_; }
    std::size_t size() const { return size_; }
    unsigned count() const { return count_; }

  private:
    unsigned count_;
    cpu_set_t* set_;
    std::size_t size_;
};

std::vector<unsigned> read_affinity() {
    // The kernel refuses a set smaller than its own; grow until it fits.
    for (unsigned count = 1024; count <= (1u << 20); count *= 2) {
        KernelCpuSet set(count);
        if (set.get() == nullptr) break;
        if (sched_getaffinity(0, set.size(), set.get()) == 0) {
            std::vector<unsigned> cpus;
            for (unsigned cpu = 0; cpu < set.count(); ++cpu)
                if (CPU_ISSET_S(cpu, set.size(), set.get())) cpus.push_back(cpu);
            return cpus;
        }
        if (errno != EINVAL) break;
    }
    return {};
}

}  // namespace

CoreCpus cores_within(const CoreCpus& cores, const std::vector<unsigned>& allowed) {
    CoreCpus out;
    for (const auto& core : cores) {
        std::vector<unsigned> kept;
        for (unsigned cpu : core)
            if (std::find(allowed.begin(), allowed.end(), cpu) != allowed.end())
                kept.push_back(cpu);
        if (!kept.empty()) out.push_back(std::move(kept));
    }
    return out;
}

const std::vector<unsigned>& allowed_cpus() {
    static const std::vector<unsigned> cpus = read_affinity();
    return cpus;
}

const std::optional<CoreCpus>& allowed_cores() {
    static const std::optional<CoreCpus> cores = []() -> std::optional<CoreCpus> {
        const std::optional<CoreCpus> machine = machine_cores();
        const std::vector<unsigned>& allowed = allowed_cpus();
        if (!machine || allowed.empty()) return std::nullopt;
        CoreCpus within = cores_within(*machine, allowed);
        if (within.empty()) return std::nullopt;
        return within;
    }();
    return cores;
}

bool pin_current_thread_to_core(unsigned index) {
    const std::optional<CoreCpus>& cores = allowed_cores();
    if (!cores || index >= cores->size()) return false;
    // One logical processor of the core, so that the thread does not wander between its
    // hardware threads either.
    const unsigned cpu = (*cores)[index].front();
    KernelCpuSet set(cpu + 1);
    if (set.get() == nullptr) return false;
    CPU_SET_S(cpu, set.size(), set.get());
    return sched_setaffinity(0, set.size(), set.get()) == 0;
}

}  // namespace corvane::miner
