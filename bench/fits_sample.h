// Pieces of FITS files for the programs that make test images.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vv::bench {

// An 80-column header card with the value right-aligned to column 30.
inline std::string card(const std::string& key, const std::string& value) {
  std::string c = key;
  c.resize(8, ' ');
  c += "= ";
  if (value.size() < 20) c += std::string(20 - value.size(), ' ');
  c += value;
  c.resize(80, ' ');
  return c;
}

// One sample of a given BITPIX written big-endian. Integer types take the
// value truncated towards zero, so a caller that wants rounding rounds first.
inline void putFitsSample(double v, int bitpix, unsigned char* out) {
  std::uint64_t bits = 0;
  const auto whole = bitpix > 0 ? static_cast<std::int64_t>(v) : 0;  // wraps like the type below
  if (bitpix == 8) bits = static_cast<std::uint8_t>(whole);
  if (bitpix == 16) bits = static_cast<std::uint16_t>(whole);
  if (bitpix == 32) bits = static_cast<std::uint32_t>(whole);
  if (bitpix == -32) {
    const float fv = static_cast<float>(v);
    std::uint32_t b;
    std::memcpy(&b, &fv, 4);
    bits = b;
  }
  if (bitpix == -64) std::memcpy(&bits, &v, 8);
  const int bytes = std::abs(bitpix) / 8;
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * (bytes - 1 - i)));
}

}  // namespace vv::bench
