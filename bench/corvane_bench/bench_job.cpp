/*
 * Fills a block header from constants and small seeds and turns it into a shared, read-only job,
 * so that runs can be compared with each other.
 */
#include "bench_job.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvane::bench {
namespace {

// Yields 64 hex digits for 32 bytes. Seed 100 starts with 13107 & 0xff = 0x33, then adds 29 per
// byte: 0x50.
std::string hash_hex(unsigned seed) {
    std::string s;
    char buf[3];
    for (unsigned i = 0; i < 32; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", (seed * 131 + i * 29 + 7) & 0xff);
        s += buf;
    }
    return s;
}

}  // namespace

std::shared_ptr<const pow::MiningJob> make_bench_job() {
    protowire::RpcBlock block;
    auto& h = *block.mutable_header();
    h.set_version(1);
    for (unsigned level = 0; level < 3; ++level) {
        // Level 2 gets three parents, from seeds 16, 17 and 18.
        auto* parents = h.add_parents();
        for (unsigned i = 0; i <= level; ++i) parents->add_parent_hashes(hash_hex(level * 8 + i));
    }
    h.set_hash_merkle_root(hash_hex(100));
    h.set_accepted_id_merkle_root(hash_hex(101));
    h.set_utxo_commitment(hash_hex(102));
    h.set_timestamp(1735689600000);
    h.set_bits(0x1b0d8d2e);
    h.set_daa_score(98765432);
    h.set_blue_score(87654321);
    h.set_blue_work("2c5d1e7a9b3f04");
    h.set_pruning_point(hash_hex(103));

    // The move takes the header along, so h must not be used from here on.
    auto job = pow::MiningJob::create(std::move(block));
    if (!job) {
        std::fprintf(stderr, "corvane-bench: the built-in template is refused: %s\n",
                     job.error().text.c_str());
        std::abort();
    }
    return job.value();
}

}  // namespace corvane::bench
