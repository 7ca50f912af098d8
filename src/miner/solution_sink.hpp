#pragma once
// Where a worker hands its solutions: the template it mined and the nonce that solves it. The
// miner knows nothing of how they reach the node; the connection's client implements this.

#include <atomic>
#include <cstdint>

#include "common/result.hpp"
#include "protowire/protowire.pb.h"

namespace corvane::miner {

struct Solution {
    const protowire::RpcBlock& block;  // the template as received; its nonce is not set
    std::uint64_t nonce;
};

// Shared by every worker of a coordinator; both calls may come from any thread.
class SolutionSink {
  public:
    virtual ~SolutionSink() = default;

    // Hands the solution on, waiting while there is no room for it. Fails once the connection
    // is gone; gives up when `cancel` is given and becomes true (the setter then calls
    // interrupt()).
    virtual Status submit(const Solution& solution, const std::atomic<bool>* cancel) = 0;

    // Wakes every submit() that waits, so that it looks at its cancel flag again.
    virtual void interrupt() = 0;
};

}  // namespace corvane::miner
