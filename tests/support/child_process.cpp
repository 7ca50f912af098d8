/*
 * Runs a child with its two output streams on pipes, each drained by a thread that cuts the bytes
 * into lines for a LineLog. The exit status can be collected from the kernel only once, so it is
 * stored in exit_status_ and checked before the pid is signalled or waited for again. That field
 * has no lock: calls that poll or stop the child must not overlap. Seeing the exit does not mean
 * the logs are complete, since the readers may still be draining the pipes.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/spawn.hpp"

namespace corvane::testing {
namespace {

// `pending` carries an unfinished line from one read to the next: "ab\ncd" followed by "ef\n" logs
// "ab" and then "cdef".
void read_lines(int fd, LineLog* log) {
    std::string pending;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
            log->append(pending.substr(start, nl - start));
        pending.erase(0, start);
    }
    // Output that ends without a newline still counts as a line, and is appended before the close
    // so that waiters get to see it.
    if (!pending.empty()) log->append(pending);
    ::close(fd);
    log->close();
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv) {
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps these descriptors out of other programs the test starts; an inherited
    // write end would hold off end of file for the reader.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return nullptr;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return nullptr;
    }
    // The parent's write ends are closed right after this, on success or failure, because a reader
    // sees end of file only once no write end is open.
    const pid_t pid = spawn(argv, out_pipe[1], err_pipe[1]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (pid < 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return nullptr;
    }
    std::unique_ptr<ChildProcess> child(new ChildProcess);
    child->pid_ = pid;
    // The readers keep raw pointers to the logs inside the heap object, so it must stay in place
    // until they are joined.
    child->out_reader_ = std::thread(read_lines, out_pipe[0], &child->out_);
    child->err_reader_ = std::thread(read_lines, err_pipe[0], &child->err_);
    return child;
}

// The child is killed before the joins because a live one could keep the pipes open and the
// readers blocked. The joins finish before the logs are destroyed.
ChildProcess::~ChildProcess() {
    if (!exit_status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reap(status);
    }
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
}

void ChildProcess::reap(int status) {
    // A signal death maps above 128: SIGTERM (15) gives 143, SIGKILL (9) gives 137.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::running() {
    if (exit_status_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reap(status);
        return false;
    }
    return true;
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (running()) {
        // Checked after running(), so even a zero timeout polls once; the 20 ms sleep can
        // overshoot the deadline slightly.
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exit_status_;
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (running()) {
        ::kill(pid_, SIGTERM);
        if (!wait_exit(grace)) {
            ::kill(pid_, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this wait has no timeout.
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            reap(status);
        }
    }
    return *exit_status_;
}

int ChildProcess::thread_count() const {
    std::error_code ec;
    int n = 0;
    // The error_code overloads turn a vanished directory into an ended loop instead of an
    // exception.
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid_) + "/task", ec), end;
         !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

}  // namespace corvane::testing
