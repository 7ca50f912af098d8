#pragma once
// AstroBWTv3: the memory-hard stage of the proof of work. A pure function of its 32-byte input.

#include <cstdint>

namespace corvanex {

// Reference form: per-call buffers, libdivsufsort and a plain SHA-256.
void astrobwtv3_hash(std::uint8_t out[32], const std::uint8_t in[32]);

}  // namespace corvanex
