#pragma once
// The program-wide stop flag: set once, when the main task ends; the connection loop, the node
// client and every worker read it.

#include <atomic>
#include <memory>

namespace corvane {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

}  // namespace corvane
