/*
 * Passes blocks and submissions through one queue to a worker thread, which takes them in order
 * and reports verdicts through on_verdict_. mu_ guards the queue, the backlog and the stop flag;
 * the worker releases it while judging and during the callback, so callers can go on queueing.
 */
#include "judge_thread.hpp"

namespace corvane::testnode {

JudgeThread::JudgeThread(std::function<void(const Verdict&)> on_verdict)
    : on_verdict_(std::move(on_verdict)), thread_([this] { run(); }) {}

JudgeThread::~JudgeThread() {
    stop();
}

void JudgeThread::remember(protowire::RpcBlock block) {
    {
        std::lock_guard lock(mu_);
        // Work given after stop() is dropped without notice.
        if (stop_) return;
        tasks_.emplace_back(std::move(block));
    }
    cv_.notify_one();
}

void JudgeThread::judge(protowire::SubmitBlockRequestMessage submission) {
    {
        std::lock_guard lock(mu_);
        if (stop_) return;
        tasks_.emplace_back(std::move(submission));
        ++backlog_;
    }
    cv_.notify_one();
}

std::size_t JudgeThread::backlog() const {
    std::lock_guard lock(mu_);
    return backlog_;
}

void JudgeThread::stop() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
        tasks_.clear();
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void JudgeThread::run() {
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        if (stop_) return;
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        if (auto* block = std::get_if<protowire::RpcBlock>(&task)) {
            lock.unlock();
            judge_.remember(*block);
            lock.lock();
            continue;
        }
        lock.unlock();
        const Verdict verdict = judge_.judge(std::get<protowire::SubmitBlockRequestMessage>(task));
        lock.lock();
        // Lowered before on_verdict_ runs, so a callback that asks backlog() no longer finds this
        // submission counted. A stop() that came during judging ends the thread without reporting
        // the verdict.
        --backlog_;
        if (stop_) return;
        lock.unlock();
        on_verdict_(verdict);
        lock.lock();
    }
}

}  // namespace corvane::testnode
