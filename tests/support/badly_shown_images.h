// Images that the standard grey rule shows as one flat level, and a measure of
// how much of the grey range a picture uses: the fixtures of the display-scale
// tests of the core, veskavue-cli and the viewer.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fits/raster.h"
#include "support/fits_bytes.h"

namespace vv::test {

struct BadlyShownImage {
  const char* name;
  int bitpix;
  double base, width;  // sky from base to base + width
  std::vector<std::string> cards;
};

// A 32-bit image around 10^6, a float image of values below 1 (with NaN
// samples), a 16-bit image over a narrow range: a sky that rises across the
// picture from base to base + width, with noise and a few stars a little
// above it.
inline std::vector<BadlyShownImage> badlyShownImages() {
  return {{"32-bit around 1e6", 32, 1.0e6, 400.0, {}},
          {"float below 1", -32, 0.02, 0.3, {}},
          {"narrow 16-bit", 16, 1000.0, 120.0, {}},
          {"16-bit with BSCALE and BZERO",
           16,
           -200.0,
           60.0,
           {fixedCard("BSCALE", "0.5"), fixedCard("BZERO", "-300.0")}}};
}

inline constexpr int kScaleImageSize = 64;

// The samples as stored (so BSCALE/BZERO cards give base..base + width as
// physical values).
inline std::vector<double> badlyShownSamples(const BadlyShownImage& image) {
  const int n = kScaleImageSize;
  std::vector<double> v(static_cast<std::size_t>(n) * n);
  std::uint32_t state = 12345;
  const auto noise = [&state] {  // -0.5..0.5
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0 - 0.5;
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double value = image.base + image.width * (x + 0.5) / n + image.width * 0.02 * noise();
      if ((x * 7 + y * 13) % 211 == 0) value = image.base + image.width * 1.05;  // stars
      v[static_cast<std::size_t>(y) * n + x] = value;
    }
  if (image.bitpix < 0) v[5] = v[77] = std::numeric_limits<double>::quiet_NaN();
  double bscale = 1.0, bzero = 0.0;
  for (const std::string& c : image.cards) {
    if (c.rfind("BSCALE", 0) == 0) bscale = std::stod(c.substr(10, 20));
    if (c.rfind("BZERO", 0) == 0) bzero = std::stod(c.substr(10, 20));
  }
  for (double& s : v) {
    s = (s - bzero) / bscale;
    if (image.bitpix > 0) s = std::round(s);
  }
  return v;
}

inline std::string badlyShownFile(const BadlyShownImage& image) {
  return imageFile(image.bitpix, kScaleImageSize, kScaleImageSize, badlyShownSamples(image),
                   image.cards);
}

// The grey levels between which the middle 90 % of a picture's pixels lie
// (the blue byte of each pixel), and the share of pixels at 0 or 255.
struct GreySpread {
  int p5 = 0, p95 = 0;
  double clipped = 0.0;
  int span() const { return p95 - p5; }
};

inline GreySpread greySpreadOf(const std::array<std::uint64_t, 256>& counts) {
  std::uint64_t n = 0;
  for (const std::uint64_t c : counts) n += c;
  GreySpread s;
  if (n == 0) return s;
  std::uint64_t seen = 0;
  bool lowFound = false;
  for (int g = 0; g < 256; ++g) {
    seen += counts[g];
    if (!lowFound && seen * 20 > n) s.p5 = g, lowFound = true;
    if (seen * 20 >= n * 19) {
      s.p95 = g;
      break;
    }
  }
  s.clipped = static_cast<double>(counts[0] + counts[255]) / static_cast<double>(n);
  return s;
}

inline GreySpread greySpreadOf(const Raster& picture) {
  std::array<std::uint64_t, 256> counts{};
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) ++counts[picture.redAt(x, y)];
  return greySpreadOf(counts);
}

// "Most of the grey range": the middle 90 % spread over at least 160 of the
// 255 steps and no more than a tenth of the pixels clipped to black or white.
inline bool usesMostOfTheGreyRange(const GreySpread& s) {
  return s.span() >= 160 && s.clipped <= 0.1;
}

}  // namespace vv::test
