#pragma once
// Whether the core under the calling thread is its own, or shared with a busy sibling thread
// (simultaneous multithreading, a neighbour on a virtual machine's host).
//
// Work that keeps many execution ports busy, like the fast path's suffix sort, loses more to a
// busy sibling than work that mostly waits on memory, like libdivsufsort; on a host whose
// siblings come and go, the two paths' ratio moves with them.

namespace corvane::bench {

// Instructions per cycle of a stream of independent additions, about 2 ms: about 4 on a core
// of its own (the processor's issue width), about half that with a busy sibling. The cycles are
// counted by a chain of dependent additions, one per cycle, which a sibling barely slows. 0
// where the probe is not built (not x86-64).
double core_issue_rate();

// core_issue_rate() at or above this: the core was not shared.
inline constexpr double kFreeCoreIssueRate = 3.5;

// Billions of additions per second that the calling thread gets from the same stream of
// independent additions, run for about `seconds`: work without any memory traffic, so a
// yardstick of what the machine gives one thread right now. Run by all of a measurement's threads
// at once, it shows how much of one thread's speed the host keeps for that many busy threads
// (clock, cores shared with other guests). 0 where the probe is not built.
double addition_rate(double seconds);

// Gigabytes per second that the calling thread moves through a 32 KB buffer in its nearest cache,
// loading, adding to and storing back 256-bit vectors, run for about `seconds`: vector work with
// loads and stores like the kernels', without a shared cache or memory. All threads running it
// together show what the host's clock keeps for that kind of work when every core is busy; on
// some hosts that is less than for the additions. 0 where the probe is not built (not x86-64, or
// no AVX2).
double vector_rate(double seconds);

}  // namespace corvane::bench
