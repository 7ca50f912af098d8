#pragma once

namespace corvane::app {

// The whole program: options, system report, logger, stop flag, connection loop.
// Returns the process exit status.
int run(int argc, char** argv);

}  // namespace corvane::app
