/*
 * Runs the node as a child and folds its output into state guarded by mu_. start() hands the
 * pipe's read end to a reader thread, which cuts the bytes into lines, updates the state in
 * take_line() and signals changed_; start() and wait_closed() wait on that. When the pipe ends,
 * the reader sets ended_, which releases the waiters too. stop() and the destructor end the child
 * before they join the reader, which would otherwise stay blocked in read().
 */
#include "support/node_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/spawn.hpp"

namespace corvane::testing {
namespace {

constexpr std::size_t kTailLines = 60;
constexpr const char* kListening = "corvane-testnode: listening on 127.0.0.1:";

// "conn 12 closed notifications=0 skipped=0" -> "closed notifications=0 skipped=0"
std::string_view event_of(std::string_view line) {
    // The search starts after "conn ", so the space found is the one behind the number. Other
    // lines give an empty view, which matches no event in take_line().
    if (!line.starts_with("conn ")) return {};
    const std::size_t space = line.find(' ', 5);
    return space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
}

}  // namespace

std::unique_ptr<NodeProcess> NodeProcess::start(const std::vector<std::string>& options,
                                                std::string& error) {
    std::vector<std::string> argv{CORVANE_TESTNODE};
    argv.insert(argv.end(), options.begin(), options.end());
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return nullptr;
    }
    // Both outputs of the child go to the pipe. This process then closes its own write end, or the
    // reader would never see the pipe end.
    const pid_t pid = spawn(argv, out[1], out[1]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        error = "fork failed";
        return nullptr;
    }
    std::unique_ptr<NodeProcess> node(new NodeProcess);
    node->pid_ = pid;
    node->reader_ = std::thread([n = node.get(), fd = out[0]] { n->read_output(fd); });

    bool listening = false;
    {
        std::unique_lock lock(node->mu_);
        // An early exit sets ended_ and cuts the 15 seconds short, so the port is tested again to
        // tell that from success. The lock's scope closes before tail() takes mu_ again.
        listening = node->changed_.wait_for(lock, std::chrono::seconds(15), [&] {
            return node->port_ != 0 || node->ended_;
        }) && node->port_ != 0;
    }
    if (!listening) {
        error = "the test node did not report its port:\n" + node->tail();
        return nullptr;  // the destructor kills it
    }
    return node;
}

NodeProcess::~NodeProcess() {
    // Once stop() has reaped the child, its pid may belong to another process and must not be
    // signalled.
    if (!exit_status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (reader_.joinable()) reader_.join();
}

void NodeProcess::read_output(int fd) {
    std::string pending;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A read may stop in the middle of a line: after "ab\ncd", "ab" is taken and "cd" stays
        // for the next read.
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
            take_line(pending.substr(start, nl - start));
        pending.erase(0, start);
    }
    if (!pending.empty()) take_line(pending);
    ::close(fd);
    std::lock_guard lock(mu_);
    ended_ = true;
    changed_.notify_all();
}

void NodeProcess::take_line(const std::string& line) {
    std::lock_guard lock(mu_);
    const std::string_view event = event_of(line);
    if (event.starts_with("open ")) {
        ++counts_.opened;
    } else if (event.starts_with("closed")) {
        ++counts_.closed;
    } else if (event == "fault drop-error") {
        ++counts_.dropped;
    } else if (event.starts_with("submit: valid")) {
        ++counts_.valid;
    } else if (event.starts_with("submit: invalid")) {
        if (counts_.invalid++ == 0) first_invalid_ = line;
    } else if (line.starts_with(kListening) && port_ == 0) {
        const char* digits = line.c_str() + std::string_view(kListening).size();
        port_ = static_cast<std::uint16_t>(std::strtoul(digits, nullptr, 10));
    } else if (line.starts_with("summary:")) {
        summary_ = line;
    }
    tail_.push_back(line);
    if (tail_.size() > kTailLines) tail_.pop_front();
    changed_.notify_all();
}

NodeCounts NodeProcess::counts() const {
    std::lock_guard lock(mu_);
    return counts_;
}

bool NodeProcess::wait_closed(std::uint64_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    // Reaching n is success even when the node has ended; ended_ alone is not.
    return changed_.wait_for(lock, timeout, [&] { return counts_.closed >= n || ended_; }) &&
           counts_.closed >= n;
}

int NodeProcess::stop(std::chrono::milliseconds grace) {
    if (exit_status_) return *exit_status_;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    pid_t reaped = 0;
    // WNOHANG gives 0 while the child runs, so this polls every 10 ms until it exits or the grace
    // is over.
    while ((reaped = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (reaped != pid_) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // An exit with 0 gives 0; death by SIGKILL, signal 9, gives 137. Once stored, later calls
    // return at once.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (reader_.joinable()) reader_.join();  // the pipe ends with the node
    return *exit_status_;
}

std::string NodeProcess::summary() const {
    std::lock_guard lock(mu_);
    return summary_;
}

std::string NodeProcess::first_invalid() const {
    std::lock_guard lock(mu_);
    return first_invalid_;
}

std::string NodeProcess::tail() const {
    std::lock_guard lock(mu_);
    std::string out;
    for (const std::string& line : tail_) out += line + "\n";
    return out;
}

}  // namespace corvane::testing
