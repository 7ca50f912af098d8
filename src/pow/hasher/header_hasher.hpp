#pragma once
// Keyed BLAKE2b-256 (key "OcfkqKgmv") fed with the header's serialisation.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pow/hash256.hpp"

namespace corvane::pow::hasher {

class HeaderHasher {
  public:
    HeaderHasher();
    ~HeaderHasher();
    HeaderHasher(const HeaderHasher&) = delete;
    HeaderHasher& operator=(const HeaderHasher&) = delete;

    void write(const void* data, std::size_t len);
    void write_u16(std::uint16_t v);
    void write_u32(std::uint32_t v);
    void write_u64(std::uint64_t v);
    Hash256 finalize();

  private:
    // Keeps libsodium's state type out of this header; the constructor and destructor are defined
    // where Impl is complete.
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::pow::hasher
