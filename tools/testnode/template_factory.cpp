/*
 * Makes block templates that look plausible but are not consistent: hashes are drawn from the
 * generator, not computed, so the merkle root does not match the transactions. make() fills the
 * header first, then the verbose data, then adds the transactions, which read the header. The
 * generator and the score carry over from block to block without a lock, so callers must not use
 * one factory from two threads at once.
 */
#include "template_factory.hpp"

#include <chrono>

#include "common/hex.hpp"

namespace corvane::testnode {

// The seed also sets the starting score: 1,234,567 gives 40,234,567.
TemplateFactory::TemplateFactory(std::uint32_t bits, std::uint64_t seed)
    : bits_(bits), rng_(seed), daa_score_(40'000'000 + seed % 1'000'000) {}

std::string TemplateFactory::random_hex(std::size_t digits) {
    std::string s(digits, '0');
    for (auto& c : s) c = hex_digit(static_cast<unsigned>(rng_()));
    return s;
}

std::string TemplateFactory::random_hash() {
    return random_hex(64);
}

// Appends one transaction and its id to the block, so both lists keep the same order. pay_address
// is used only for the coinbase.
void TemplateFactory::add_transaction(protowire::RpcBlock& block, bool coinbase,
                                      const std::string& pay_address) {
    auto& tx = *block.add_transactions();
    tx.set_version(0);
    tx.set_subnetwork_id(coinbase ? "0100000000000000000000000000000000000000"
                                  : "0000000000000000000000000000000000000000");
    if (coinbase) {
        // Needs the header's score to be set already; otherwise the payload would end in 0.
        tx.set_payload(random_hex(32) + "0000" + std::to_string(block.header().daa_score()));
    } else {
        tx.set_lock_time(below(2) ? 0 : below(1'000'000));
        tx.set_gas(0);
        const auto inputs = 1 + below(3);
        for (std::uint64_t i = 0; i < inputs; ++i) {
            auto& in = *tx.add_inputs();
            in.mutable_previous_outpoint()->set_transaction_id(random_hash());
            in.mutable_previous_outpoint()->set_index(static_cast<std::uint32_t>(below(4)));
            in.set_signature_script("41" + random_hex(130) + "01");
            in.set_sequence(below(2) ? 0 : rng_());
            in.set_sig_op_count(1);
            in.mutable_verbose_data();  // present and empty, as a node sends it
        }
    }
    const auto outputs = coinbase ? 1 : 1 + below(2);
    for (std::uint64_t i = 0; i < outputs; ++i) {
        auto& out = *tx.add_outputs();
        out.set_amount(coinbase ? 50'000'000'000ULL : 1 + below(10'000'000'000ULL));
        out.mutable_script_public_key()->set_version(0);
        out.mutable_script_public_key()->set_script_public_key("20" + random_hex(64) + "ac");
        out.mutable_verbose_data()->set_script_public_key_type("pubkey");
        out.mutable_verbose_data()->set_script_public_key_address(
            coinbase ? pay_address : "corvane:q" + random_hex(60));
    }
    auto& v = *tx.mutable_verbose_data();
    v.set_transaction_id(random_hash());
    v.set_hash(random_hash());
    v.set_mass(coinbase ? 0 : 1000 + below(5000));
    v.set_block_hash("");
    v.set_block_time(0);
    block.mutable_verbose_data()->add_transaction_ids(v.transaction_id());
}

protowire::RpcBlock TemplateFactory::make(const std::string& pay_address) {
    using namespace std::chrono;
    protowire::RpcBlock block;
    auto& h = *block.mutable_header();
    h.set_version(1);
    // At least two levels, and at least one hash in each, so the reads of parents(0) and its first
    // hash further down always find one.
    const auto levels = 2 + below(3);
    for (std::uint64_t l = 0; l < levels; ++l) {
        auto& level = *h.add_parents();
        const auto n = l == 0 ? 1 + below(4) : 1 + below(2);
        for (std::uint64_t i = 0; i < n; ++i) level.add_parent_hashes(random_hash());
    }
    h.set_hash_merkle_root(random_hash());
    h.set_accepted_id_merkle_root(random_hash());
    h.set_utxo_commitment(random_hash());
    h.set_timestamp(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    h.set_bits(bits_);
    h.set_nonce(0);
    // Grows by at least one, so successive templates of a factory have rising scores.
    daa_score_ += 1 + below(3);
    h.set_daa_score(daa_score_);
    // blue_work has no fixed length; odd lengths occur and must be hashed with a leading zero.
    h.set_blue_work(random_hex(15 + below(10)));
    h.set_pruning_point(random_hash());
    // Cannot wrap below zero, as the score starts at 40,000,000 or more.
    h.set_blue_score(daa_score_ - 1'000'000);

    auto& v = *block.mutable_verbose_data();
    v.set_hash("");
    v.set_difficulty(1.0 + static_cast<double>(below(1'000'000)) / 7.0);
    v.set_selected_parent_hash(h.parents(0).parent_hashes(0));
    v.set_is_header_only(false);
    v.set_blue_score(h.blue_score());
    // The selected parent is the only blue; a second parent, if there is one, becomes the only
    // red.
    v.add_merge_set_blues_hashes(h.parents(0).parent_hashes(0));
    if (h.parents(0).parent_hashes_size() > 1)
        v.add_merge_set_reds_hashes(h.parents(0).parent_hashes(1));
    v.set_is_chain_block(false);

    // The coinbase goes first, followed by at least one ordinary transaction.
    add_transaction(block, true, pay_address);
    const auto txs = 1 + below(3);
    for (std::uint64_t i = 0; i < txs; ++i) add_transaction(block, false, pay_address);
    return block;
}

}  // namespace corvane::testnode
