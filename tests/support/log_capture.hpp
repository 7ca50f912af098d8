/*
 * Points descriptor 2 at an unlinked temporary file for as long as a LogCapture lives, and reads
 * back what was written there. text() returns the whole file, records() parses it line by line,
 * and the two counters filter those records; each call starts again at the beginning, so counts
 * cover everything since construction. Descriptor 2 belongs to the whole process, so output of
 * other code lands in the file too, and lines of another shape are skipped.
 */
#pragma once
// Captures what the process-wide logger writes to standard error, as parsed records.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"

namespace corvane::testing {

struct Record {
    std::string level;  // "INFO", "WARN", ...
    std::string target;
    std::string message;
};

class LogCapture {
  public:
    LogCapture() {
        // Runs once per process, however many captures are made, and sets the environment before
        // init_logger is called.
        static const bool installed = [] {
            ::unsetenv("CORVANE_LOG");
            ::setenv("CORVANE_LOG_STYLE", "never", 1);
            log::init_logger(false, false);
            return true;
        }();
        (void)installed;
        // Bytes still buffered in stderr go to the old destination instead of into this capture.
        std::fflush(stderr);
        char path[] = "/tmp/corvane-log-XXXXXX";
        file_ = ::mkstemp(path);
        ::unlink(path);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_, STDERR_FILENO);
    }
    ~LogCapture() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(file_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const {
        std::string out;
        char buffer[65536];
        // pread takes its own offset because file_ and descriptor 2 share one file position:
        // moving that would misplace later log writes.
        for (off_t offset = 0;;) {
            const ssize_t n = ::pread(file_, buffer, sizeof buffer, offset);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
        return out;
    }

    // Lines of the standard format "[time LEVEL target] message".
    std::vector<Record> records() const {
        std::vector<Record> out;
        const std::string all = text();
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            const std::string_view line(all.data() + start, end - start);
            start = end + 1;
            // "[2024-05-01T12:03:07Z INFO  target] message"
            if (line.size() < 28 || line[0] != '[') continue;
            Record r;
            // Column 22 is past the bracket, the 20-character time and a space. Five characters of
            // padded level and one space follow, hence the minimum of 28.
            std::string_view rest = line.substr(22);
            r.level = std::string(rest.substr(0, 5));
            while (!r.level.empty() && r.level.back() == ' ') r.level.pop_back();
            rest = rest.substr(6);
            const std::size_t close = rest.find("] ");
            if (close == std::string_view::npos) continue;
            r.target = std::string(rest.substr(0, close));
            r.message = std::string(rest.substr(close + 2));
            out.push_back(std::move(r));
        }
        return out;
    }

    // Records whose message is exactly `message` (any target, any level when level is empty).
    int count(std::string_view message, std::string_view level = {}) const {
        int n = 0;
        for (const Record& r : records())
            if (r.message == message && (level.empty() || r.level == level)) ++n;
        return n;
    }

    int count_prefix(std::string_view prefix) const {
        int n = 0;
        for (const Record& r : records())
            if (std::string_view(r.message).starts_with(prefix)) ++n;
        return n;
    }

  private:
    int file_ = -1;
    int saved_ = -1;
};

}  // namespace corvane::testing
