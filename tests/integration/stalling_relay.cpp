/*
 * Relays TCP connections from a loopback port of its own to a target port, and can fall silent
 * without closing anything. One thread accepts clients and opens an upstream socket for each, then
 * two threads per connection copy bytes, one in each direction. All of them watch two shared
 * flags, one for stalling and one for stopping. Sockets stay open until the destructor, which
 * joins the threads before closing them.
 */
#include "stalling_relay.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace corvane::integration {

namespace {

// Bounds both the wait for data and the sleep while stalled, and so how late an idle loop notices
// a changed flag.
constexpr int kPollMs = 20;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// Waits up to one poll period for `fd` to become readable.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // Hang-ups and errors also make poll() return a positive number, so the caller goes on to
    // recv() and learns of the end there.
    return ::poll(&p, 1, kPollMs) > 0;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // send() may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a write to a closed connection into an error instead of a SIGPIPE that would kill
        // the test.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

StallingRelay::StallingRelay(std::uint16_t target_port) : target_port_(target_port) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_fd_, 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return;
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

StallingRelay::~StallingRelay() {
    stopping_.store(true);
    // The acceptor goes first, so no socket or forwarder is added afterwards. Shutting the sockets
    // down wakes forwarders blocked in send(), and closing waits for the joins so that no thread
    // uses a reused descriptor. Forwarders never take the mutex, so joining them under it cannot
    // deadlock.
    if (acceptor_.joinable()) acceptor_.join();
    std::lock_guard lock(mutex_);
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
    for (std::thread& t : forwarders_) t.join();
    for (int fd : sockets_) ::close(fd);
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

void StallingRelay::accept_loop() {
    while (!stopping_.load()) {
        // While stalled, connections wait in the backlog as if their packets were lost.
        if (stalled_.load() || !readable(listen_fd_)) {
            if (stalled_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        const int client = ::accept(listen_fd_, nullptr, nullptr);
        if (client < 0) continue;
        const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in target = loopback(target_port_);
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        sockets_.push_back(upstream);
        if (upstream < 0 ||
            ::connect(upstream, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            ::shutdown(client, SHUT_RDWR);
            continue;
        }
        const int one = 1;
        ::setsockopt(upstream, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        forwarders_.emplace_back([this, client, upstream] { forward(client, upstream); });
        forwarders_.emplace_back([this, client, upstream] { forward(upstream, client); });
    }
}

// One direction of one connection. While stalled nothing is read, so what the sender writes
// stays unanswered in the socket buffers. The end of either side ends both.
void StallingRelay::forward(int from, int to) {
    char buffer[16384];
    while (!stopping_.load()) {
        if (stalled_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        if (!readable(from)) continue;
        // A stall may have begun during the wait above; checking again leaves the new data unread.
        if (stalled_.load()) continue;
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0 || !write_all(to, buffer, static_cast<std::size_t>(n))) break;
    }
    ::shutdown(from, SHUT_RDWR);
    ::shutdown(to, SHUT_RDWR);
}

}  // namespace corvane::integration
