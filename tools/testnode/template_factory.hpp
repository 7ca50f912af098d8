#pragma once
// Random block templates shaped like a node's: several parent levels, a coinbase paying the
// requested address, ordinary transactions with inputs, outputs and verbose parts, and the
// block's verbose data. Every hash field holds 64 lower-case hex digits.

#include <cstdint>
#include <random>
#include <string>

#include "protowire/protowire.pb.h"

namespace corvane::testnode {

class TemplateFactory {
  public:
    TemplateFactory(std::uint32_t bits, std::uint64_t seed);

    // A fresh template: new hashes, the current time in milliseconds, the nonce 0.
    protowire::RpcBlock make(const std::string& pay_address);

  private:
    std::string random_hash();
    std::string random_hex(std::size_t digits);
    std::uint64_t below(std::uint64_t n) { return rng_() % n; }
    void add_transaction(protowire::RpcBlock& block, bool coinbase, const std::string& pay_address);

    std::uint32_t bits_;
    std::mt19937_64 rng_;
    std::uint64_t daa_score_;
};

}  // namespace corvane::testnode
