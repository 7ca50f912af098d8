#include "miner/worker.hpp"

#include "log/log.hpp"
#include "metrics/miner_stats.hpp"
#include "miner/cpu_affinity.hpp"
#include "miner/worker_loop.hpp"
#include "pow/header_hash.hpp"
#include "protowire/envelope.hpp"

namespace corvane::miner {

Status submit_found_block(const JobCopy& job, std::uint64_t nonce,
                          const client::OutboundSender& sender, const std::atomic<bool>* cancel) {
    metrics::stats().block_found();
    protowire::SubmitBlockRequestMessage request;
    protowire::RpcBlock* block = request.mutable_block();
    *block = job.block;
    block->mutable_header()->set_nonce(nonce);
    request.set_allow_non_daa_blocks(false);

    // The job was built from this header, so the hash cannot fail; keep the line useful if it does.
    const Result<pow::Hash256> hash = pow::block_hash(block->header());
    std::string hash_text = hash ? hash.value().to_hex() : hash.error().text;

    if (Status sent = sender.send(protowire::wrap(std::move(request)), cancel); !sent) return sent;
    metrics::stats().block_submitted();
    log::info(log::kMiner, "Found a block: " + hash_text);
    return {};
}

void run_pow_worker(MinerWorker worker) {
    if (worker.core) pin_current_thread_to_core(*worker.core);
    run_worker(std::move(worker), PowEvaluator{});
}

}  // namespace corvane::miner
