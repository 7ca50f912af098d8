/*
 * Sends descriptor 2 to a temporary file and reads back what was written there. The constructor
 * keeps a duplicate of the old standard error for the destructor to restore, and tail() is built
 * on for_each_line(). parse_log_record() copies nothing: its fields are views into the line it was
 * given and last no longer than that text.
 */
#include "stderr_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace corvane::soak {

StderrFile::StderrFile() {
    // Text still buffered belongs to the old destination, so it has to leave before the switch;
    // the destructor flushes for the same reason in the other direction.
    std::fflush(stderr);
    char path[] = "/tmp/corvane-soak-XXXXXX";
    file_ = ::mkostemp(path, O_CLOEXEC);
    if (file_ < 0) return;
    ::unlink(path);
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) ::dup2(file_, STDERR_FILENO);
}

StderrFile::~StderrFile() {
    std::fflush(stderr);
    if (saved_ >= 0) {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    if (file_ >= 0) ::close(file_);
}

void StderrFile::for_each_line(const std::function<void(std::string_view)>& line) const {
    if (file_ < 0) return;
    std::string pending;
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        // Descriptor 2 shares its file offset with file_. pread() leaves that offset alone, where
        // a plain read() would move the place the next log line is written.
        const ssize_t n = ::pread(file_, buffer, sizeof buffer, offset);
        if (n <= 0) break;
        offset += n;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
            line(std::string_view(pending).substr(start, nl - start));
        // This invalidates the views handed to the callback, so a callback that keeps a line must
        // copy it, as tail() does.
        pending.erase(0, start);
    }
}

std::string StderrFile::tail(std::size_t max_lines) const {
    std::deque<std::string> last;
    for_each_line([&](std::string_view l) {
        last.emplace_back(l);
        if (last.size() > max_lines) last.pop_front();
    });
    std::string out;
    for (const std::string& l : last) out += l + "\n";
    return out;
}

bool parse_log_record(std::string_view line, LogRecord& out) {
    // "[" time " " level padded to 5 " " target "] " message
    if (!line.starts_with('[')) return false;
    const std::size_t close = line.find("] ");
    const std::size_t after_time = line.find(' ');
    // In "[x] a b" the first space is the one after the bracket, so there is no time field and the
    // line is refused.
    if (close == std::string_view::npos || after_time == std::string_view::npos ||
        after_time > close)
        return false;
    // For "[T WARN  miner] text" head is "WARN  miner"; the level ends at the first space and the
    // padding is then dropped from the target.
    std::string_view head = line.substr(after_time + 1, close - after_time - 1);
    const std::size_t level_end = head.find(' ');
    if (level_end == std::string_view::npos) return false;
    out.level = head.substr(0, level_end);
    head.remove_prefix(level_end);
    while (head.starts_with(' ')) head.remove_prefix(1);
    out.target = head;
    out.message = line.substr(close + 2);
    return true;
}

}  // namespace corvane::soak
