// Keyed BLAKE2b-256 through libsodium's crypto_generichash, which is RFC 7693 BLAKE2b with the
// key block absorbed first (fan-out 1, depth 1, no salt, no personalisation).

#include "pow/hasher/header_hasher.hpp"

#include <sodium.h>

#include "pow/hasher/le_bytes.hpp"

namespace corvane::pow::hasher {
namespace {

constexpr unsigned char kKey[] = {'O', 'c', 'f', 'k', 'q', 'K', 'g', 'm', 'v'};
static_assert(sizeof(kKey) == 9);

void ensure_sodium() {
    // sodium_init only selects the fastest implementations; BLAKE2b is correct either way, so a
    // failure here (which libsodium documents as impossible after the first success) is ignored.
    static const int once = sodium_init();
    (void)once;
}

}  // namespace

struct HeaderHasher::Impl {
    crypto_generichash_state state;
};

HeaderHasher::HeaderHasher() : impl_(std::make_unique<Impl>()) {
    ensure_sodium();
    crypto_generichash_init(&impl_->state, kKey, sizeof(kKey), 32);
}

HeaderHasher::~HeaderHasher() = default;

void HeaderHasher::write(const void* data, std::size_t len) {
    crypto_generichash_update(&impl_->state, static_cast<const unsigned char*>(data), len);
}

void HeaderHasher::write_u16(std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    write(b, 2);
}

void HeaderHasher::write_u32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    write(b, 4);
}

void HeaderHasher::write_u64(std::uint64_t v) {
    std::uint8_t b[8];
    store_le64(b, v);
    write(b, 8);
}

Hash256 HeaderHasher::finalize() {
    Hash256 out;
    crypto_generichash_final(&impl_->state, out.bytes.data(), out.bytes.size());
    return out;
}

}  // namespace corvane::pow::hasher
