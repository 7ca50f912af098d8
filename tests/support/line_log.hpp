#pragma once
// The lines a child process writes to one pipe, with the moment each arrived, and bounded waits
// for lines that match.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

using Clock = std::chrono::steady_clock;

struct Line {
    std::string text;
    Clock::time_point at;
};

using LinePredicate = std::function<bool(const std::string&)>;

class LineLog {
  public:
    void append(std::string text);
    void close();  // the writer is gone; waits stop early

    std::vector<Line> lines() const;
    std::size_t count(const LinePredicate& pred) const;

    // Index of the first matching line at or after `from`, waiting up to `timeout` for it.
    std::optional<std::size_t> wait_for(const LinePredicate& pred,
                                        std::chrono::milliseconds timeout,
                                        std::size_t from = 0) const;
    // Waits until at least n lines match; returns how many matched when it stopped waiting.
    std::size_t wait_count(const LinePredicate& pred, std::size_t n,
                           std::chrono::milliseconds timeout) const;

    // The matching lines, for failure messages.
    std::string dump(const LinePredicate& pred) const;
    // The last `max_lines` lines, for failure messages.
    std::string dump(std::size_t max_lines = 150) const;

  private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Line> lines_;
    bool closed_ = false;
};

// Predicates over a line's text.
LinePredicate contains(std::string needle);
LinePredicate equals(std::string text);

}  // namespace corvane::testing
