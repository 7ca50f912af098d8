// The low-level SHA256_* calls are deprecated in OpenSSL 3, but unlike the EVP interface they work
// on a caller-owned context and never allocate.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "sha256/openssl.hpp"

#include <openssl/sha.h>

#include <cstring>

namespace corvanex::sha256 {

void compress_openssl(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t nblocks) {
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    static_assert(sizeof ctx.h == 8 * sizeof(std::uint32_t));
    std::memcpy(ctx.h, state, sizeof ctx.h);
    for (std::size_t i = 0; i < nblocks; ++i) SHA256_Transform(&ctx, blocks + i * block_size);
    std::memcpy(state, ctx.h, sizeof ctx.h);
}

void hash_openssl(const std::uint8_t* msg, std::size_t len, std::uint8_t out[digest_size]) {
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    SHA256_Update(&ctx, msg, len);
    SHA256_Final(out, &ctx);
}

}  // namespace corvanex::sha256
