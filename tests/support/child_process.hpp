#pragma once
// A child process with its standard output and standard error read line by line. The child is
// killed when this object goes away, and also when the test process dies (parent-death signal),
// so a failing or crashing test never leaves a miner or a node running.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/line_log.hpp"

namespace corvane::testing {

class ChildProcess {
  public:
    // Starts argv[0] with the given arguments; nullptr if it cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    const LineLog& out() const { return out_; }
    const LineLog& err() const { return err_; }

    bool running();
    // Sends SIGTERM and waits up to `grace` for the exit, then kills; returns the exit status
    // (or 128 + signal).
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
    // Waits up to `timeout` for the child to exit by itself.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);

    // Threads of the child, from /proc; 0 once it is gone.
    int thread_count() const;

  private:
    ChildProcess() = default;
    void reap(int status);

    pid_t pid_ = -1;
    std::optional<int> exit_status_;
    LineLog out_;
    LineLog err_;
    std::thread out_reader_;
    std::thread err_reader_;
};

}  // namespace corvane::testing
