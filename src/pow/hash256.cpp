#include "pow/hash256.hpp"

#include "common/hex.hpp"

namespace corvane::pow {

std::string Hash256::to_hex() const {
    return corvane::to_hex(bytes.data(), bytes.size());
}

}  // namespace corvane::pow
