#include "salsa20.hpp"

#include <sodium.h>

#include "check.hpp"

namespace corvanex {

void salsa20_keystream(std::uint8_t* out, std::size_t len, const std::uint8_t key[32],
                       const std::uint8_t nonce[8]) {
    // sodium_init picks libsodium's fastest Salsa20 for this CPU; it runs once, on first use.
    static const bool sodium_ready = sodium_init() >= 0;
    CORVANEX_CHECK(sodium_ready);
    crypto_stream_salsa20(out, len, nonce, key);
}

}  // namespace corvanex
