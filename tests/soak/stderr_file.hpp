#pragma once
// Standard error redirected into an unlinked temporary file for the life of this object, so that
// the logger's lines can be counted afterwards without this process holding them in memory.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::soak {

class StderrFile {
  public:
    StderrFile();
    ~StderrFile();  // standard error goes back where it was
    StderrFile(const StderrFile&) = delete;
    StderrFile& operator=(const StderrFile&) = delete;

    bool ok() const { return file_ >= 0 && saved_ >= 0; }

    // Calls `line` for every complete line written so far, reading the file in chunks.
    void for_each_line(const std::function<void(std::string_view)>& line) const;
    // The last `max_lines` lines, for failure messages.
    std::string tail(std::size_t max_lines = 40) const;

  private:
    int file_ = -1;
    int saved_ = -1;
};

// A line of the standard log format, "[2024-05-01T12:03:07Z WARN  corvane_miner] message".
struct LogRecord {
    std::string_view level;
    std::string_view target;
    std::string_view message;
};
// False for lines of any other shape.
bool parse_log_record(std::string_view line, LogRecord& out);

}  // namespace corvane::soak
