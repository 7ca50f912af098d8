// Placeholder until the real connection loop lands: it only waits for the stop flag, so that the
// program links and its start-up can be run. Replaced by the real loop.
#include "app/connection_loop.hpp"

#include <thread>

namespace corvane::app {

void run_connection_loop(const cli::Opt&, const StopFlag& stop_flag,
                         std::chrono::milliseconds retry_delay) {
    while (!stop_flag->load()) std::this_thread::sleep_for(retry_delay);
}

}  // namespace corvane::app
