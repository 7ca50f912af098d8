#pragma once
// The client's side of the miner's solution sink: every solution becomes a SubmitBlockRequest
// envelope in the connection's outbound queue.

#include "client/outbound_queue.hpp"
#include "miner/solution_sink.hpp"

namespace corvane::client {

class SubmissionSender final : public miner::SolutionSink {
  public:
    explicit SubmissionSender(OutboundSender sender) : sender_(std::move(sender)) {}

    // Copies the template, writes the nonce into its header and queues it with
    // allow_non_daa_blocks false, waiting while the queue is full ("channel closed" once it is
    // closed, "send cancelled" when cancelled).
    Status submit(const miner::Solution& solution, const std::atomic<bool>* cancel) override;
    void interrupt() override { sender_.interrupt(); }

  private:
    OutboundSender sender_;
};

}  // namespace corvane::client
