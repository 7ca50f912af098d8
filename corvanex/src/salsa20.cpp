#include "salsa20.hpp"

#include <sodium.h>

#include "check.hpp"

namespace corvanex {
namespace {

// sodium_init picks libsodium's fastest Salsa20 for this CPU; it is idempotent and thread-safe.
const bool sodium_ready = [] { return sodium_init() >= 0; }();

}  // namespace

void salsa20_keystream(std::uint8_t* out, std::size_t len, const std::uint8_t key[32],
                       const std::uint8_t nonce[8]) {
  CORVANEX_CHECK(sodium_ready);
  crypto_stream_salsa20(out, len, nonce, key);
}

}  // namespace corvanex
