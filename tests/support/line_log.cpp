/*
 * Collects timestamped lines from writer threads and lets tests search them or wait for them.
 * Everything shared sits behind one mutex, and each append or close wakes all waiters, which then
 * test the lines they have not seen yet. Lines are only ever added, so an index stays valid once
 * returned. Predicates run with the lock held, so they should be quick and must not call back into
 * the same log.
 */
#include "support/line_log.hpp"

#include <algorithm>

namespace corvane::testing {

void LineLog::append(std::string text) {
    {
        std::lock_guard lock(mu_);
        // The clock is read under the lock, so with several writers the readings are taken in line
        // order.
        lines_.push_back(Line{std::move(text), Clock::now()});
    }
    cv_.notify_all();
}

void LineLog::close() {
    {
        std::lock_guard lock(mu_);
        closed_ = true;
    }
    cv_.notify_all();
}

std::vector<Line> LineLog::lines() const {
    std::lock_guard lock(mu_);
    // Returns a copy, which the caller can walk without the lock while lines keep arriving.
    return lines_;
}

std::size_t LineLog::count(const LinePredicate& pred) const {
    std::lock_guard lock(mu_);
    return static_cast<std::size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return pred(l.text); }));
}

// Returns the index of the first match at or after `from`; after a match at 7, passing 8 continues
// behind it. `next` survives wake-ups, so no line is tested twice.
std::optional<std::size_t> LineLog::wait_for(const LinePredicate& pred,
                                             std::chrono::milliseconds timeout,
                                             std::size_t from) const {
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(mu_);
    std::size_t next = from;
    for (;;) {
        for (; next < lines_.size(); ++next)
            if (pred(lines_[next].text)) return next;
        // Tested after the scan, so a match among the final lines is found even if the log is
        // already closed.
        if (closed_) return std::nullopt;
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // Lines may have come in between the timeout and regaining the lock, hence one last
            // look.
            for (; next < lines_.size(); ++next)
                if (pred(lines_[next].text)) return next;
            return std::nullopt;
        }
    }
}

// Counts from the first line and returns the matches seen, which can exceed `n`: with five already
// there and n = 2 the result is 5. A smaller result means timeout or close.
std::size_t LineLog::wait_count(const LinePredicate& pred, std::size_t n,
                                std::chrono::milliseconds timeout) const {
    // One fixed deadline for the whole wait, so a steady flow of unrelated lines cannot extend it.
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(mu_);
    std::size_t seen = 0;
    std::size_t next = 0;
    for (;;) {
        for (; next < lines_.size(); ++next)
            if (pred(lines_[next].text)) ++seen;
        if (seen >= n || closed_) return seen;
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (; next < lines_.size(); ++next)
                if (pred(lines_[next].text)) ++seen;
            return seen;
        }
    }
}

std::string LineLog::dump(const LinePredicate& pred) const {
    std::lock_guard lock(mu_);
    std::string out;
    for (const auto& l : lines_)
        if (pred(l.text)) out += "  " + l.text + "\n";
    return out;
}

std::string LineLog::dump(std::size_t max_lines) const {
    std::lock_guard lock(mu_);
    std::string out;
    // Comparing first avoids unsigned wrap-around in short logs. With 100 lines and a limit of 40,
    // `first` is 60 and the last 40 are printed.
    const std::size_t first = lines_.size() > max_lines ? lines_.size() - max_lines : 0;
    if (first > 0) out += "  ... " + std::to_string(first) + " earlier lines\n";
    for (std::size_t i = first; i < lines_.size(); ++i) out += "  " + lines_[i].text + "\n";
    return out;
}

// The closure owns its text, so the predicate may outlive the caller's string. An empty needle
// matches every line.
LinePredicate contains(std::string needle) {
    return [needle = std::move(needle)](const std::string& s) {
        return s.find(needle) != std::string::npos;
    };
}

LinePredicate equals(std::string text) {
    return [text = std::move(text)](const std::string& s) { return s == text; };
}

}  // namespace corvane::testing
