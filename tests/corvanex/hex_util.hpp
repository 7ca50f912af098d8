/*
 * Converts between bytes and hex text. to_hex writes lower-case digits, so expected strings
 * compared with it must be lower case too.
 */
#pragma once
// Hex helpers shared by the corvanex tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanex::testing {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Holds the first digit of a pair, or -1 between pairs. Skipped characters do not reset it, and
  // an unpaired last digit is dropped: "abc" gives the single byte 0xAB.
  int hi = -1;
  for (char c : hex) {
    const int v = nibble(c);
    if (v < 0) continue;  // spaces between bytes
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

inline std::string to_hex(const std::uint8_t* p, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t k = 0; k < n; ++k) {
    s += kDigits[p[k] >> 4];
    s += kDigits[p[k] & 15];
  }
  return s;
}

}  // namespace corvanex::testing
