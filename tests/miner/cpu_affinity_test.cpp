#include "miner/cpu_affinity.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace corvane::miner {
namespace {

// The calling thread's affinity mask, ascending.
std::vector<unsigned> thread_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
    std::vector<unsigned> cpus;
    for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

TEST(CoresWithin, KeepsTheCoresAndProcessorsOfTheAllowedSet) {
    const CoreCpus flat = {{0}, {1}, {2}, {3}};
    const CoreCpus pairs = {{0, 4}, {1, 5}, {2, 6}, {3, 7}};  // two hardware threads a core
    const struct {
        const char* name;
        const CoreCpus& cores;
        std::vector<unsigned> allowed;
        CoreCpus want;
    } cases[] = {
        {"every processor", flat, {0, 1, 2, 3}, {{0}, {1}, {2}, {3}}},
        {"taskset -c 1,2", flat, {1, 2}, {{1}, {2}}},
        {"both threads of one core", pairs, {0, 4}, {{0, 4}}},
        {"the second thread of every core", pairs, {4, 5, 6, 7}, {{4}, {5}, {6}, {7}}},
        {"a whole core and half of another", pairs, {0, 1, 4}, {{0, 4}, {1}}},
        {"processors the topology does not know", flat, {9}, {}},
        {"nothing", pairs, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(cores_within(c.cores, c.allowed), c.want) << c.name;
}

TEST(CpuAffinity, AllowedSetIsTheProcessMask) {
    EXPECT_EQ(allowed_cpus(), thread_cpus());
    const auto& cores = allowed_cores();
    if (!cores) GTEST_SKIP() << "no topology";
    ASSERT_FALSE(cores->empty());
    std::vector<unsigned> covered;
    for (const auto& core : *cores) covered.insert(covered.end(), core.begin(), core.end());
    std::sort(covered.begin(), covered.end());
    EXPECT_EQ(covered, allowed_cpus());
}

// Every allowed core binds a thread to one processor of that core; an index past the last core
// binds nothing.
TEST(CpuAffinity, PinsToOneAllowedProcessorOfTheCore) {
    const auto& cores = allowed_cores();
    if (!cores) GTEST_SKIP() << "no topology";
    const auto n = static_cast<unsigned>(cores->size());
    for (unsigned index = 0; index <= n; ++index) {
        bool pinned = false;
        std::vector<unsigned> mask;
        std::thread([&] {
            pinned = pin_current_thread_to_core(index);
            mask = thread_cpus();
        }).join();
        if (index == n) {
            EXPECT_FALSE(pinned);
            EXPECT_EQ(mask, allowed_cpus());
            continue;
        }
        ASSERT_TRUE(pinned) << "core " << index;
        ASSERT_EQ(mask.size(), 1u) << "core " << index;
        const auto& core = (*cores)[index];
        EXPECT_NE(std::find(core.begin(), core.end(), mask[0]), core.end()) << "core " << index;
    }
}

}  // namespace
}  // namespace corvane::miner
