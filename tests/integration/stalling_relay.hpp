#pragma once
// A TCP relay on a loopback port that forwards to another loopback port and can stop forwarding
// while keeping every socket open: to both ends the path looks lost (no FIN, no RST, no data, no
// answer to anything), as with a pulled cable or a firewall that drops packets. While stalled it
// also leaves new connections in the listen backlog. After resume() it forwards again, held data
// included.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::integration {

class StallingRelay {
  public:
    explicit StallingRelay(std::uint16_t target_port);
    ~StallingRelay();

    StallingRelay(const StallingRelay&) = delete;
    StallingRelay& operator=(const StallingRelay&) = delete;

    std::uint16_t port() const { return port_; }  // 0 when the relay could not listen
    void stall() { stalled_.store(true); }
    void resume() { stalled_.store(false); }

  private:
    void accept_loop();
    void forward(int from, int to);

    std::uint16_t target_port_;
    std::uint16_t port_ = 0;
    int listen_fd_ = -1;
    std::atomic<bool> stalled_{false};
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> sockets_;             // guarded by mutex_; closed in the destructor
    std::vector<std::thread> forwarders_;  // guarded by mutex_
};

}  // namespace corvane::integration
