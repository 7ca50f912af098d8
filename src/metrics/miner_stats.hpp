#pragma once
// What the miner counts for its metrics: plain atomics that the connection loop, the message
// handler and the workers bump as things happen, for the whole life of the process. Reading them
// is the exporter's business; counting costs one relaxed atomic add on an event, and the workers
// add to counters of their own only at their checkpoints.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace corvane::metrics {

// Why the node refused a submitted block: its reject reason, or `other` for an error without one.
enum class RejectReason { block_invalid, is_in_ibd, other };
inline constexpr std::size_t kRejectReasons = 3;

// One worker's evaluated nonces, on a cache line of its own so that workers never share one.
struct alignas(64) WorkerHashes {
    std::atomic<std::uint64_t> count{0};
};

// A copy of every value at one moment, for the exporter.
struct StatsSnapshot {
    std::vector<std::uint64_t> worker_hashes;  // by worker index
    std::uint64_t blocks_found = 0;
    std::uint64_t blocks_submitted = 0;
    std::uint64_t blocks_accepted = 0;
    std::uint64_t blocks_rejected[kRejectReasons] = {};
    std::uint64_t templates = 0;
    std::uint64_t notifications = 0;
    std::uint64_t connection_attempts = 0;
    std::uint64_t disconnects = 0;
    bool connected = false;
    bool synced = false;
    std::optional<double> seconds_since_template;  // nothing before the first template
};

class MinerStats {
  public:
    using Clock = std::chrono::steady_clock;

    void connection_attempt() { connection_attempts_.fetch_add(1, std::memory_order_relaxed); }
    // The connection is up; node_synced waits for the first template response.
    void connection_up();
    // The connection that was up has ended.
    void connection_down();

    // A template response with a block; `synced` is the node's flag in it.
    void template_received(bool synced, Clock::time_point now = Clock::now());
    // A template response without a block: only the node's flag.
    void node_synced(bool synced) { synced_.store(synced, std::memory_order_relaxed); }
    void notification() { notifications_.fetch_add(1, std::memory_order_relaxed); }

    void block_found() { blocks_found_.fetch_add(1, std::memory_order_relaxed); }
    void block_submitted() { blocks_submitted_.fetch_add(1, std::memory_order_relaxed); }
    void block_accepted() { blocks_accepted_.fetch_add(1, std::memory_order_relaxed); }
    void block_rejected(RejectReason reason);

    // The counter of worker `index`, made on first use and kept for the life of the process, so
    // that worker i of a later connection goes on from where worker i of the previous one stopped.
    // Takes a lock: for a coordinator starting its workers, never for a worker.
    std::atomic<std::uint64_t>* worker_hashes(std::size_t index);

    StatsSnapshot snapshot(Clock::time_point now = Clock::now()) const;

  private:
    mutable std::mutex workers_mutex_;
    std::deque<WorkerHashes> workers_;  // a deque: growing it moves no counter

    std::atomic<std::uint64_t> blocks_found_{0};
    std::atomic<std::uint64_t> blocks_submitted_{0};
    std::atomic<std::uint64_t> blocks_accepted_{0};
    std::atomic<std::uint64_t> blocks_rejected_[kRejectReasons] = {};
    std::atomic<std::uint64_t> templates_{0};
    std::atomic<std::uint64_t> notifications_{0};
    std::atomic<std::uint64_t> connection_attempts_{0};
    std::atomic<std::uint64_t> disconnects_{0};
    std::atomic<bool> connected_{false};
    std::atomic<bool> synced_{false};
    std::atomic<std::int64_t> last_template_ns_{0};  // steady clock; 0: none yet
};

// The process's counters, which the program's own parts count into.
MinerStats& stats();

// The node's reject reason of a submission answer (its enumeration value) as a label.
RejectReason reject_reason_of(int node_reason);

}  // namespace corvane::metrics
