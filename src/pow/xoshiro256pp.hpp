#pragma once
// xoshiro256++ with its four state words set directly by the caller (no seeding function).

#include <array>
#include <bit>
#include <cstdint>

namespace corvane::pow {

class Xoshiro256pp {
  public:
    explicit constexpr Xoshiro256pp(const std::array<std::uint64_t, 4>& state) : s_(state) {}

    constexpr std::uint64_t next() noexcept {
        const std::uint64_t result = std::rotl(s_[0] + s_[3], 23) + s_[0];
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = std::rotl(s_[3], 45);
        return result;
    }

  private:
    std::array<std::uint64_t, 4> s_;
};

}  // namespace corvane::pow
