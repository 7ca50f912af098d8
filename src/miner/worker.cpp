#include "miner/worker.hpp"

#include "log/log.hpp"
#include "metrics/miner_stats.hpp"
#include "miner/cpu_affinity.hpp"
#include "miner/worker_loop.hpp"
#include "pow/header_hash.hpp"

namespace corvane::miner {

Status submit_found_block(const JobCopy& job, std::uint64_t nonce, SolutionSink& sink,
                          const std::atomic<bool>* cancel) {
    metrics::stats().block_found();
    protowire::RpcBlockHeader header = job.block.header();
    header.set_nonce(nonce);
    // The job was built from this header, so the hash cannot fail; keep the line useful if it does.
    const Result<pow::Hash256> hash = pow::block_hash(header);
    std::string hash_text = hash ? hash.value().to_hex() : hash.error().text;

    if (Status sent = sink.submit(Solution{job.block, nonce}, cancel); !sent) return sent;
    metrics::stats().block_submitted();
    log::info(log::kMiner, "Found a block: " + hash_text);
    return {};
}

void run_pow_worker(MinerWorker worker) {
    // Pinning comes first, as it binds the calling thread and worker is moved from on the next
    // line. A failed pin is ignored and the worker runs unbound.
    if (worker.core) pin_current_thread_to_core(*worker.core);
    run_worker(std::move(worker), PowEvaluator{});
}

}  // namespace corvane::miner
