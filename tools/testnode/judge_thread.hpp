#pragma once
// The judge of one call on a thread of its own: templates to remember and submissions to judge are
// taken in the order they are given, so that a submission is always judged against the templates
// sent before it. Reading the call and sending its notifications never wait for a proof of work;
// the call asks backlog() to decide when to stop reading.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>

#include "judge.hpp"

namespace corvane::testnode {

class JudgeThread {
  public:
    // `on_verdict` runs on the judge's thread, once per submission, in order.
    explicit JudgeThread(std::function<void(const Verdict&)> on_verdict);
    ~JudgeThread();
    JudgeThread(const JudgeThread&) = delete;
    JudgeThread& operator=(const JudgeThread&) = delete;

    void remember(protowire::RpcBlock block);
    void judge(protowire::SubmitBlockRequestMessage submission);

    // Submissions given and not yet answered (including the one being judged).
    std::size_t backlog() const;

    // Drops what is still waiting, lets the current judgement finish and joins the thread. Must not
    // be called while holding a lock that `on_verdict` takes.
    void stop();

  private:
    using Task = std::variant<protowire::RpcBlock, protowire::SubmitBlockRequestMessage>;
    void run();

    const std::function<void(const Verdict&)> on_verdict_;
    SubmissionJudge judge_;  // used by the thread only

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Task> tasks_;
    std::size_t backlog_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace corvane::testnode
