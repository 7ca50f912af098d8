#include "metrics/miner_stats.hpp"

namespace corvane::metrics {

void MinerStats::connection_up() {
    connected_.store(true, std::memory_order_relaxed);
    synced_.store(false, std::memory_order_relaxed);
}

void MinerStats::connection_down() {
    disconnects_.fetch_add(1, std::memory_order_relaxed);
    connected_.store(false, std::memory_order_relaxed);
    synced_.store(false, std::memory_order_relaxed);
}

void MinerStats::template_received(bool synced, Clock::time_point now) {
    templates_.fetch_add(1, std::memory_order_relaxed);
    synced_.store(synced, std::memory_order_relaxed);
    // Never 0, which stands for "none yet".
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    last_template_ns_.store(ns == 0 ? 1 : ns, std::memory_order_relaxed);
}

void MinerStats::block_rejected(RejectReason reason) {
    blocks_rejected_[static_cast<std::size_t>(reason)].fetch_add(1, std::memory_order_relaxed);
}

std::atomic<std::uint64_t>* MinerStats::worker_hashes(std::size_t index) {
    std::lock_guard lock(workers_mutex_);
    while (workers_.size() <= index) workers_.emplace_back();
    return &workers_[index].count;
}

StatsSnapshot MinerStats::snapshot(Clock::time_point now) const {
    StatsSnapshot s;
    {
        std::lock_guard lock(workers_mutex_);
        s.worker_hashes.reserve(workers_.size());
        for (const WorkerHashes& w : workers_)
            s.worker_hashes.push_back(w.count.load(std::memory_order_relaxed));
    }
    s.blocks_found = blocks_found_.load(std::memory_order_relaxed);
    s.blocks_submitted = blocks_submitted_.load(std::memory_order_relaxed);
    s.blocks_accepted = blocks_accepted_.load(std::memory_order_relaxed);
    for (std::size_t r = 0; r < kRejectReasons; ++r)
        s.blocks_rejected[r] = blocks_rejected_[r].load(std::memory_order_relaxed);
    s.templates = templates_.load(std::memory_order_relaxed);
    s.notifications = notifications_.load(std::memory_order_relaxed);
    s.connection_attempts = connection_attempts_.load(std::memory_order_relaxed);
    s.disconnects = disconnects_.load(std::memory_order_relaxed);
    s.connected = connected_.load(std::memory_order_relaxed);
    s.synced = synced_.load(std::memory_order_relaxed);
    if (const std::int64_t last = last_template_ns_.load(std::memory_order_relaxed); last != 0) {
        const auto since = now - Clock::time_point(std::chrono::nanoseconds(last));
        s.seconds_since_template = std::chrono::duration<double>(since).count();
    }
    return s;
}

MinerStats& stats() {
    static MinerStats instance;
    return instance;
}

RejectReason reject_reason_of(int node_reason) {
    // The node's enumeration: None = 0, BlockInvalid = 1, IsInIbd = 2.
    switch (node_reason) {
        case 1:
            return RejectReason::block_invalid;
        case 2:
            return RejectReason::is_in_ibd;
        default:
            return RejectReason::other;
    }
}

}  // namespace corvane::metrics
