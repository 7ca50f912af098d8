#pragma once

#include <memory>
#include <string>

#include "pow/mining_job.hpp"
#include "protowire/protowire.pb.h"

namespace corvane::testing {

// A template block whose header serialises, with a transaction to carry through.
inline protowire::RpcBlock sample_block(std::uint32_t bits = 0x1d00ffff,
                                        std::int64_t timestamp = 1700000000000) {
    const std::string h1(64, 'a'), h2(64, 'b'), h3(64, 'c'), h4(64, 'd'), h5(64, 'e');
    protowire::RpcBlock block;
    protowire::RpcBlockHeader* header = block.mutable_header();
    header->set_version(1);
    header->add_parents()->add_parent_hashes(h1);
    header->set_hash_merkle_root(h2);
    header->set_accepted_id_merkle_root(h3);
    header->set_utxo_commitment(h4);
    header->set_timestamp(timestamp);
    header->set_bits(bits);
    header->set_nonce(0);
    header->set_daa_score(123456);
    header->set_blue_work("1e2f3a");
    header->set_pruning_point(h5);
    header->set_blue_score(98765);
    protowire::RpcTransaction* tx = block.add_transactions();
    tx->set_version(0);
    tx->set_payload("coinbase");
    tx->add_outputs()->set_amount(5000000000);
    return block;
}

// A job without the cost of building one: for loops whose evaluation is faked. `tag` lands in
// the header's version so that tests can tell jobs apart.
inline std::shared_ptr<const pow::MiningJob> fake_job(std::uint32_t tag) {
    protowire::RpcBlock block = sample_block();
    block.mutable_header()->set_version(tag);
    return std::make_shared<const pow::MiningJob>(
        pow::MiningJob{std::move(block), pow::PowMatrix{}, pow::U256{},
                       pow::hasher::NonceHasher(pow::Hash256{}, 0)});
}

}  // namespace corvane::testing
