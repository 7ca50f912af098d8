#pragma once
// SHA-256 for the final stage of AstroBWTv3: one message, or a batch of independent messages hashed
// together, one per SIMD lane. The kernel is chosen once, from the CPU's features and a self-test
// of each candidate against the portable code; every kernel gives the same digests.
// Nothing here allocates or locks once the choice is made (on the first call).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sha256/constants.hpp"

namespace corvanex::sha256 {

// The fastest single-message path of this machine.
void hash_one(const std::uint8_t* msg, std::size_t len, std::uint8_t out[digest_size]);

// Hashes `count` independent messages (any count, any lengths) into digests[0 .. count).
// `digests` must not overlap any message.
void hash_many(const std::uint8_t* const msgs[], const std::size_t lens[], std::size_t count,
               std::uint8_t (*digests)[digest_size]);

// How many messages `hash_many` hashes side by side: 16, 8 or 1. Batches of a multiple of this
// keep every lane busy.
std::size_t preferred_lanes();

// avx512 is the 16-lane kernel on zmm registers; the avx512vl ones use the same instructions on
// ymm registers only, which leaves the core's clock and ports as they are for the code around.
enum class Kernel { portable, avx2, avx512, avx512vl_x8, avx512vl_x16 };

std::string_view kernel_name(Kernel kernel);
std::size_t kernel_lanes(Kernel kernel);
// Built into this program and runnable on this CPU.
bool kernel_supported(Kernel kernel);
// Supported and giving the portable code's digests on the self-test messages.
bool kernel_self_test(Kernel kernel);
// The kernel `hash_many` uses: the first to pass of an order measured end to end, where the
// 512-bit kernel's lower clock costs the suffix sort more than the kernel saves.
Kernel selected_kernel();

// `hash_many` with the given kernel (the portable one hashes message by message with the portable
// code). Returns false, and hashes nothing, when the kernel is not supported here.
bool hash_many_with(Kernel kernel, const std::uint8_t* const msgs[], const std::size_t lens[],
                    std::size_t count, std::uint8_t (*digests)[digest_size]);

}  // namespace corvanex::sha256
