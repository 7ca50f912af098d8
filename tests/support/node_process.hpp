#pragma once
// corvane-testnode as a child process. Its output is folded into counters and a short tail, not
// kept line by line: a long soak run makes it print millions of lines, and this process must not
// grow by them while it watches its own memory.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

struct NodeCounts {
    std::uint64_t opened = 0;   // "conn N open"
    std::uint64_t closed = 0;   // "conn N closed"
    std::uint64_t dropped = 0;  // "conn N fault drop-error"
    std::uint64_t valid = 0;    // "conn N submit: valid"
    std::uint64_t invalid = 0;  // "conn N submit: invalid (...)"
};

class NodeProcess {
  public:
    // Starts the node with these options (after the program path) and waits for the line that
    // gives its port; nullptr, with the reason in `error`, if it does not come.
    static std::unique_ptr<NodeProcess> start(const std::vector<std::string>& options,
                                              std::string& error);
    // Kills the node if it still runs.
    ~NodeProcess();
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;

    std::uint16_t port() const { return port_; }
    NodeCounts counts() const;

    // Waits until at least `n` calls have closed; false when the time is up or the node is gone.
    bool wait_closed(std::uint64_t n, std::chrono::milliseconds timeout) const;

    // SIGTERM, then SIGKILL after `grace`; returns the exit status (128 + signal when killed).
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

    // The node's closing "summary: ..." line, once it has exited by itself or been stopped.
    std::string summary() const;
    // The first "submit: invalid" line, if any, and the last lines, for failure messages.
    std::string first_invalid() const;
    std::string tail() const;

  private:
    NodeProcess() = default;
    void read_output(int fd);
    void take_line(const std::string& line);

    pid_t pid_ = -1;
    std::optional<int> exit_status_;
    std::uint16_t port_ = 0;
    std::thread reader_;

    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    NodeCounts counts_;
    bool ended_ = false;
    std::deque<std::string> tail_;
    std::string summary_;
    std::string first_invalid_;
};

}  // namespace corvane::testing
