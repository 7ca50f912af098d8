#pragma once
// SHA-256 for the final stage of AstroBWTv3: one message, or a batch of independent messages hashed
// together, one per SIMD lane. The kernel is chosen once, from the CPU's features and a self-test
// of each candidate against the portable code; every kernel gives the same digests.
// Nothing here allocates or locks once the choice is made (on the first call).

#include <cstddef>
#include <cstdint>
#include <span>

#include "sha256/constants.hpp"
#include "sha256/packed_words.hpp"

namespace corvanex::sha256 {

// The fastest single-message path of this machine.
void hash_one(const std::uint8_t* msg, std::size_t len, std::uint8_t out[digest_size]);

// Hashes `count` independent messages (any count, any lengths) into digests[0 .. count).
// `digests` must not overlap any message.
void hash_many(const std::uint8_t* const msgs[], const std::size_t lens[], std::size_t count,
               std::uint8_t (*digests)[digest_size]);

// avx512 is the 16-lane kernel on zmm registers and avx512_x32 two such groups side by side; the
// avx512vl ones use the same instructions on ymm registers only. The shani kernels run on the SHA
// instructions, one message or the rounds of 2, 4 or 8 messages interleaved.
enum class Kernel {
    portable,
    avx2,
    avx512,
    avx512_x32,
    avx512vl_x8,
    avx512vl_x16,
    shani,
    shani_x2,
    shani_x4,
    shani_x8
};

// Every kernel built into the program, the portable one first, whether this CPU runs it or not.
std::span<const Kernel> kernels();
// How many messages the kernel hashes side by side: batches of a multiple of this keep every lane
// busy.
std::size_t lanes(Kernel kernel);
// Built into this program and runnable on this CPU.
bool supported(Kernel kernel);
// Supported and giving the portable code's digests on the self-test messages (run once).
bool self_test(Kernel kernel);
// The kernel that `hash_many` uses: until select() is called, the first to pass of a fixed order.
Kernel selected();
// Makes `hash_many` use `kernel`, which must pass its self-test. For start-up, before any thread
// hashes.
void select(Kernel kernel);

// `hash_many` with the given kernel (the portable one hashes message by message with the portable
// code). Returns false, and hashes nothing, when the kernel is not supported here.
bool hash_many_with(Kernel kernel, const std::uint8_t* const msgs[], const std::size_t lens[],
                    std::size_t count, std::uint8_t (*digests)[digest_size]);

// Whether `kernel` also hashes packed words (packed_words.hpp), with hash_packed_with.
bool hashes_packed(Kernel kernel);
// The digests of msgs[0 .. count) with such a kernel; false, hashing nothing, when `kernel` does
// not hash packed words or is not supported here.
bool hash_packed_with(Kernel kernel, const PackedWords msgs[], std::size_t count,
                      std::uint8_t (*digests)[digest_size]);

}  // namespace corvanex::sha256
