#pragma once
// What this process holds, read from /proc/self: threads, open descriptors, resident memory.

#include <functional>
#include <string>

namespace corvane::soak {

struct ProcessSample {
    int threads = 0;
    int fds = 0;
    long rss_kib = 0;
    long heap_kib = 0;  // bytes the allocator has handed out and not had back
};

// One reading; the descriptor that lists /proc/self/fd is not counted.
ProcessSample sample_self();

// Readings every half millisecond until `done()` says so, each figure its own minimum. Joined
// threads leave the task list a moment after join, and a reading taken while a connection is
// open counts what that connection holds: the minimum over a span that covers pauses between
// connections is what the process keeps. `peak`, when given, receives the maxima.
ProcessSample settled_sample(const std::function<bool()>& done, ProcessSample* peak = nullptr);

std::string to_string(const ProcessSample& s);

}  // namespace corvane::soak
