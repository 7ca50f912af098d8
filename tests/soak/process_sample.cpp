/*
 * Measures the running process through /proc/self and glibc's allocator statistics. sample_self()
 * takes one reading, and settled_sample() repeats it until its predicate holds, folding the
 * readings into minima and maxima field by field. A /proc figure that cannot be read comes out as
 * -1, not as zero.
 */
#include "process_sample.hpp"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace corvane::soak {
namespace {

// Entries of a /proc directory other than "." and "..", or -1 when it cannot be read.
int count_entries(const char* path, bool skip_own_fd) {
    DIR* dir = ::opendir(path);
    if (!dir) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        ++n;
    }
    // The descriptor opendir() holds is listed too: with 0, 1 and 2 open the loop counts 4, and 3
    // is returned.
    if (skip_own_fd) --n;
    ::closedir(dir);
    return n;
}

long resident_kib() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    if (read != 2) return -1;
    // statm counts pages, so 500 resident pages of 4096 bytes give 500 * 4 = 2000 KiB.
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long heap_in_use_kib() {
    const struct mallinfo2 info = ::mallinfo2();
    // Large blocks that malloc maps separately are counted in hblkhd and not in uordblks, so both
    // are needed.
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

}  // namespace

ProcessSample sample_self() {
    return {count_entries("/proc/self/task", false), count_entries("/proc/self/fd", true),
            resident_kib(), heap_in_use_kib()};
}

ProcessSample settled_sample(const std::function<bool()>& done, ProcessSample* peak) {
    // Taken before done() is first asked, so even a predicate that is true at once yields a real
    // reading, with low and high equal.
    ProcessSample low = sample_self();
    ProcessSample high = low;
    while (!done()) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        const ProcessSample s = sample_self();
        low.threads = std::min(low.threads, s.threads);
        low.fds = std::min(low.fds, s.fds);
        low.rss_kib = std::min(low.rss_kib, s.rss_kib);
        low.heap_kib = std::min(low.heap_kib, s.heap_kib);
        high.threads = std::max(high.threads, s.threads);
        high.fds = std::max(high.fds, s.fds);
        high.rss_kib = std::max(high.rss_kib, s.rss_kib);
        high.heap_kib = std::max(high.heap_kib, s.heap_kib);
    }
    if (peak) *peak = high;
    return low;
}

std::string to_string(const ProcessSample& s) {
    return "threads=" + std::to_string(s.threads) + " fds=" + std::to_string(s.fds) +
           " rss=" + std::to_string(s.rss_kib) + "KiB heap=" + std::to_string(s.heap_kib) + "KiB";
}

}  // namespace corvane::soak
