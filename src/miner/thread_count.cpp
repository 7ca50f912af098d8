#include "miner/thread_count.hpp"

#include <limits>
#include <thread>

#include "miner/cpu_affinity.hpp"
#include "miner/fatal.hpp"

namespace corvane::miner {

std::optional<unsigned> allowed_core_count() {
    const std::optional<CoreCpus>& cores = allowed_cores();
    if (!cores) return std::nullopt;
    return static_cast<unsigned>(cores->size());
}

std::uint16_t worker_thread_count(std::optional<std::uint16_t> requested) {
    if (requested) return *requested;
    // The topology and the affinity mask are read once.
    static const std::uint64_t detected = [] {
        if (auto cores = allowed_core_count()) return static_cast<std::uint64_t>(*cores);
        if (const auto& cpus = allowed_cpus(); !cpus.empty())
            return static_cast<std::uint64_t>(cpus.size());
        const unsigned logical = std::thread::hardware_concurrency();
        return static_cast<std::uint64_t>(logical == 0 ? 1 : logical);
    }();
    if (detected > std::numeric_limits<std::uint16_t>::max())
        fatal("Doesn't make sense to have more than 65,536 CPU cores");
    return static_cast<std::uint16_t>(detected);
}

}  // namespace corvane::miner
