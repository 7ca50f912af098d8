#include "client/submission_sender.hpp"

#include "protowire/envelope.hpp"

namespace corvane::client {

Status SubmissionSender::submit(const miner::Solution& solution, const std::atomic<bool>* cancel) {
    protowire::SubmitBlockRequestMessage request;
    protowire::RpcBlock* block = request.mutable_block();
    *block = solution.block;
    block->mutable_header()->set_nonce(solution.nonce);
    request.set_allow_non_daa_blocks(false);
    return sender_.send(protowire::wrap(std::move(request)), cancel);
}

}  // namespace corvane::client
