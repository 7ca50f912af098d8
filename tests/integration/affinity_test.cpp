// The miner under a narrowed CPU affinity mask (as taskset, a container's cpuset or systemd's
// CPUAffinity= give it): it counts and binds only the cores of that mask.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <fstream>
#include <set>
#include <sstream>

#include "harness.hpp"

namespace corvane::integration {
namespace {

using CpuSet = std::set<unsigned>;

std::string describe(const CpuSet& cpus) {
    std::string s;
    for (unsigned cpu : cpus) {
        if (!s.empty()) s += ',';
        s += std::to_string(cpu);
    }
    return "{" + s + "}";
}

CpuSet calling_thread_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CpuSet cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) cpus.insert(cpu);
    return cpus;
}

bool set_calling_thread_cpus(const CpuSet& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (unsigned cpu : cpus) CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// "0-2,5" -> {0, 1, 2, 5}
CpuSet parse_cpu_list(const std::string& text) {
    CpuSet cpus;
    std::stringstream in(text);
    for (std::string range; std::getline(in, range, ',');) {
        if (range.empty()) continue;
        const auto dash = range.find('-');
        const unsigned first = std::stoul(range.substr(0, dash));
        const unsigned last =
            dash == std::string::npos ? first : std::stoul(range.substr(dash + 1));
        for (unsigned cpu = first; cpu <= last; ++cpu) cpus.insert(cpu);
    }
    return cpus;
}

// Cpus_allowed_list of every thread of a process, as the kernel reports it.
std::vector<CpuSet> thread_masks(pid_t pid) {
    std::vector<CpuSet> masks;
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(task.c_str());
    if (dir == nullptr) return masks;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream status(task + "/" + e->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            const std::string key = "Cpus_allowed_list:";
            if (line.rfind(key, 0) == 0) {
                masks.push_back(
                    parse_cpu_list(line.substr(line.find_first_not_of(" \t", key.size()))));
                break;
            }
        }
    }
    ::closedir(dir);
    return masks;
}

// Physical cores among `cpus`, from the kernel's own topology files; nothing without them.
std::optional<unsigned> physical_cores(const CpuSet& cpus) {
    std::set<std::pair<std::string, std::string>> cores;
    for (unsigned cpu : cpus) {
        const std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        std::ifstream package(dir + "physical_package_id"), core(dir + "core_id");
        std::string p, c;
        if (!(package >> p) || !(core >> c)) return std::nullopt;
        cores.insert({p, c});
    }
    return static_cast<unsigned>(cores.size());
}

// The miner, started from this thread while its mask is `mask`, so that the child inherits it.
std::unique_ptr<ChildProcess> start_miner_under(const CpuSet& mask, std::uint16_t port,
                                                std::optional<int> threads) {
    std::vector<std::string> argv = {CORVANE_MINER_BIN, "-a", kMiningAddress,      "-s",
                                     "127.0.0.1",       "-p", std::to_string(port)};
    if (threads) {
        argv.push_back("-t");
        argv.push_back(std::to_string(*threads));
    }
    const CpuSet saved = calling_thread_cpus();
    if (!set_calling_thread_cpus(mask)) return nullptr;
    auto child = ChildProcess::start(argv);
    set_calling_thread_cpus(saved);
    return child;
}

struct MinerRun {
    CpuSet mask;
    std::optional<int> threads;  // -t, or the default
    std::unique_ptr<ChildProcess> miner;
    unsigned workers = 0;  // as the miner announces them
    unsigned pinned = 0;   // workers that should each be bound to one processor of the mask
};

// Waits for the launch line and for the workers that bind themselves, then checks every thread.
void check_run(MinerRun& run, unsigned want_workers) {
    ASSERT_TRUE(run.miner) << "cannot start the miner";
    const std::string launching = "Launching: " + std::to_string(want_workers) + " cpu miners";
    ASSERT_TRUE(run.miner->err().wait_for(message_starts_with("Launching: "), 30s))
        << run.miner->err().dump();
    EXPECT_EQ(run.miner->err().count(message_is(launching)), 1u) << run.miner->err().dump();

    // Workers bind themselves as they start: wait for all of them.
    const auto single = [](const std::vector<CpuSet>& masks) {
        return static_cast<unsigned>(std::count_if(masks.begin(), masks.end(),
                                                   [](const CpuSet& m) { return m.size() == 1; }));
    };
    std::vector<CpuSet> masks = thread_masks(run.miner->pid());
    for (const auto deadline = Clock::now() + 30s;
         single(masks) < run.pinned && Clock::now() < deadline;
         masks = thread_masks(run.miner->pid()))
        std::this_thread::sleep_for(20ms);

    ASSERT_FALSE(masks.empty());
    CpuSet bound;
    for (const CpuSet& m : masks) {
        for (unsigned cpu : m)
            EXPECT_TRUE(run.mask.count(cpu)) << "a thread may run on " << describe(m)
                                             << ", outside the mask " << describe(run.mask);
        if (m.size() == 1 && run.mask.size() > 1) {
            EXPECT_TRUE(bound.insert(*m.begin()).second) << "two workers bound to " << describe(m);
        }
    }
    if (run.mask.size() > 1) {
        EXPECT_EQ(bound.size(), run.pinned) << "bound to " << describe(bound);
    }
}

class EndToEndAffinity : public ::testing::Test {
  protected:
    void SetUp() override {
        for (unsigned cpu : calling_thread_cpus()) allowed_.push_back(cpu);
        if (allowed_.size() < 2) GTEST_SKIP() << "fewer than two processors allowed";
    }
    CpuSet mask(std::size_t first, std::size_t n) const {
        return CpuSet(allowed_.begin() + first, allowed_.begin() + first + n);
    }
    std::vector<unsigned> allowed_;
    // No block is found at this difficulty: the workers only hash.
    TestNode node_{{.difficulty = 1'000'000'000}};
};

// The default is one worker per physical core of the mask, each bound to one of its processors;
// more workers than cores are left unbound, inside the mask.
TEST_F(EndToEndAffinity, DefaultCountAndBindingStayInsideANarrowedMask) {
    ASSERT_NE(node_.port(), 0);
    const CpuSet two = mask(0, 2);
    const std::optional<unsigned> cores = physical_cores(two);
    if (!cores) GTEST_SKIP() << "no CPU topology in /sys";

    MinerRun by_default{two, std::nullopt, start_miner_under(two, node_.port(), std::nullopt)};
    by_default.pinned = *cores;
    check_run(by_default, *cores);

    MinerRun too_many{two, *cores + 1, start_miner_under(two, node_.port(), *cores + 1)};
    check_run(too_many, *cores + 1);
}

// Two miners under disjoint masks, two workers each: neither binds a worker outside its own mask.
TEST_F(EndToEndAffinity, TwoMinersUnderDisjointMasksKeepToTheirOwn) {
    ASSERT_NE(node_.port(), 0);
    if (allowed_.size() < 4) GTEST_SKIP() << "fewer than four processors allowed";
    std::vector<MinerRun> runs;
    for (std::size_t first : {0, 2}) {
        const CpuSet m = mask(first, 2);
        const std::optional<unsigned> cores = physical_cores(m);
        if (!cores) GTEST_SKIP() << "no CPU topology in /sys";
        runs.push_back({m, 2, start_miner_under(m, node_.port(), 2)});
        runs.back().pinned = *cores >= 2 ? 2 : 0;
    }
    for (MinerRun& run : runs) check_run(run, 2);
}

}  // namespace
}  // namespace corvane::integration
