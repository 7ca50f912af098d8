// OpenSSL's block functions: no allocation and no algorithm fetch per call, which the one-shot
// EVP interface of OpenSSL 3 would do for every 32-byte input.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "sha256_digest.hpp"

#include <openssl/sha.h>

namespace corvanex {

void sha256_digest(std::uint8_t out[32], const void* data, std::size_t len) {
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    SHA256_Update(&ctx, data, len);
    SHA256_Final(out, &ctx);
}

}  // namespace corvanex
