#pragma once
// The program's main loop: connect, mine on that connection until it ends, wait, connect again.

#include <chrono>

#include "cli/opt.hpp"
#include "common/stop_flag.hpp"

namespace corvane::app {

// Returns only once stop_flag is found set at the top of a pass. The program passes 10 s as
// retry_delay; tests pass a shorter one.
void run_connection_loop(const cli::Opt& opt, const StopFlag& stop_flag,
                         std::chrono::milliseconds retry_delay);

}  // namespace corvane::app
