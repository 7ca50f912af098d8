/*
 * Renders a hash as text through the shared hex encoder.
 */
#include "pow/hash256.hpp"

#include "pow/hex.hpp"

namespace corvane::pow {

std::string Hash256::to_hex() const {
    return pow::to_hex(bytes.data(), bytes.size());
}

}  // namespace corvane::pow
