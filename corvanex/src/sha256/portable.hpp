#pragma once
// The portable SHA-256: plain C++ on 32-bit words, the reference every fast kernel is checked
// against. Incremental (`Hasher`) and one-shot (`hash_portable`).

#include <cstddef>
#include <cstdint>

#include "sha256/constants.hpp"

namespace corvanex::sha256 {

// Runs the compression function over `nblocks` consecutive 64-byte blocks.
void compress_portable(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t nblocks);

class Hasher {
  public:
    Hasher() { reset(); }

    void reset();
    Hasher& update(const std::uint8_t* data, std::size_t len);
    // Writes the digest of everything passed to `update` since the last reset, then resets.
    void finish(std::uint8_t out[digest_size]);

  private:
    std::uint32_t state_[8];
    std::uint8_t buffer_[block_size];
    std::size_t buffered_;
    std::uint64_t total_;
};

void hash_portable(const std::uint8_t* msg, std::size_t len, std::uint8_t out[digest_size]);

}  // namespace corvanex::sha256
