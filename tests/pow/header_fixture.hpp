#pragma once
// A small, valid template header and helpers shared by the proof-of-work tests.

#include <cstdint>
#include <string>

#include "common/hex.hpp"
#include "protowire/protowire.pb.h"

namespace corvane::pow::testing {

// 64 hex digits spelling the bytes first, first + 1, ..., first + 31.
inline std::string hex_run(std::uint8_t first) {
    std::uint8_t bytes[32];
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return to_hex(bytes, sizeof bytes);
}

// Two parent levels (two hashes, then none) and every field set to a distinct value.
inline protowire::RpcBlockHeader sample_header() {
    protowire::RpcBlockHeader h;
    h.set_version(1);
    auto* level0 = h.add_parents();
    level0->add_parent_hashes(hex_run(0x10));
    level0->add_parent_hashes(hex_run(0x30));
    h.add_parents();  // a level without parent hashes
    h.set_hash_merkle_root(hex_run(0x50));
    h.set_accepted_id_merkle_root(hex_run(0x70));
    h.set_utxo_commitment(hex_run(0x90));
    h.set_timestamp(-2);
    h.set_bits(0x1e7fffff);
    h.set_nonce(0x0102030405060708ULL);
    h.set_daa_score(0x1112131415161718ULL);
    h.set_blue_score(0x2122232425262728ULL);
    h.set_blue_work("abc");
    h.set_pruning_point(hex_run(0xb0));
    return h;
}

}  // namespace corvane::pow::testing
