/*
 * Turns a block template into a shared, immutable job: the header is hashed once, and that hash
 * seeds both the matrix and the nonce hasher.
 */
#include "pow/mining_job.hpp"

#include <utility>

#include "pow/header_hash.hpp"
#include "pow/target.hpp"

namespace corvane::pow {

Result<std::shared_ptr<const MiningJob>> MiningJob::create(protowire::RpcBlock block) {
    if (!block.has_header()) return Error{"Header is missing"};
    const protowire::RpcBlockHeader& header = block.header();

    auto pre_hash = header_pre_hash(header);
    if (!pre_hash) return pre_hash.error();

    const U256 target = target_from_bits(header.bits());
    const hasher::NonceHasher pow_state(pre_hash.value(),
                                        static_cast<std::uint64_t>(header.timestamp()));
    auto job = std::make_shared<MiningJob>(MiningJob{
        .block = {},
        .matrix = PowMatrix::generate(pre_hash.value()),
        .target = target,
        .pow_state = pow_state,
    });
    // Moved only now because header refers into block, and its bits and timestamp had to be read
    // first.
    job->block = std::move(block);
    return std::shared_ptr<const MiningJob>(std::move(job));
}

}  // namespace corvane::pow
