#include "siphash.hpp"

#include <sodium.h>

namespace corvanex {
namespace {

void store_le64(std::uint8_t* p, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

}  // namespace

std::uint64_t siphash24(std::uint64_t k0, std::uint64_t k1, const std::uint8_t* data,
                        std::size_t len) {
  std::uint8_t key[crypto_shorthash_siphash24_KEYBYTES];
  store_le64(key, k0);
  store_le64(key + 8, k1);
  std::uint8_t out[crypto_shorthash_siphash24_BYTES];
  crypto_shorthash_siphash24(out, data, len, key);
  return load_le64(out);
}

}  // namespace corvanex
