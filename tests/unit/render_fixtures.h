// FITS image files for the rendering and conversion tests: header cards in
// fixed format and big-endian samples, written by the tests themselves.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fits/image_display.h"
#include "fits_test_file.h"

namespace vv::test {

// A card whose value ends in column 30, as fixed-format FITS writes it.
inline std::string fixedCard(const std::string& keyword, const std::string& value) {
  std::string v = value.size() < 20 ? std::string(20 - value.size(), ' ') + value : value;
  return card(keyword, v);
}

inline std::string fixedCard(const std::string& keyword, long long value) {
  return fixedCard(keyword, std::to_string(value));
}

// The big-endian bytes of samples of one BITPIX.
inline std::string samples(int bitpix, const std::vector<double>& values) {
  std::string out;
  for (double v : values) {
    std::uint64_t bits = 0;
    int bytes = 0;
    switch (bitpix) {
      case 8: bits = static_cast<std::uint8_t>(v), bytes = 1; break;
      case 16: bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), bytes = 2; break;
      case 32: bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), bytes = 4; break;
      case -32: {
        const float f = static_cast<float>(v);
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        bits = b, bytes = 4;
        break;
      }
      case -64: std::memcpy(&bits, &v, 8), bytes = 8; break;
      default: break;
    }
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
  }
  return out;
}

// A 2-axis image header with the given extra cards (after NAXIS2).
inline std::string imageHeader(int bitpix, long long naxis1, long long naxis2,
                               const std::vector<std::string>& extra = {}) {
  std::vector<std::string> list = {fixedCard("SIMPLE", "T"), fixedCard("BITPIX", bitpix),
                                   fixedCard("NAXIS", 2), fixedCard("NAXIS1", naxis1),
                                   fixedCard("NAXIS2", naxis2)};
  list.insert(list.end(), extra.begin(), extra.end());
  return header(list);
}

// A whole file: header, samples row by row (FITS row 0 first), block fill.
inline std::string imageFile(int bitpix, int naxis1, int naxis2, const std::vector<double>& values,
                             const std::vector<std::string>& extra = {}) {
  return imageHeader(bitpix, naxis1, naxis2, extra) + padToBlock(samples(bitpix, values), '\0');
}

// ViewerControls that records what the load sets.
class RecordingControls : public ViewerControls {
 public:
  bool useDatamin() const override { return use_datamin; }
  bool northArrow() const override { return north_arrow; }
  int background() const override { return background_position; }
  int brightness() const override { return brightness_position; }
  void setEightBitCommandsEnabled(bool enabled) override {
    eight_bit_enabled = enabled;
    ++eight_bit_calls;
  }
  void setScrollPositions(int background, int brightness) override {
    background_position = background;
    brightness_position = brightness;
    ++scroll_calls;
  }

  bool use_datamin = true;
  bool north_arrow = false;
  int background_position = 0;
  int brightness_position = 0;
  bool eight_bit_enabled = false;
  int eight_bit_calls = 0;
  int scroll_calls = 0;
};

}  // namespace vv::test
