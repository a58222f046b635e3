#include "fits/value_picture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "fits/colour_map.h"
#include "fits/parallel_rows.h"
#include "fits/sample_scaling.h"

namespace vv {

namespace {

std::vector<float> finiteValues(const std::vector<float>& values, std::size_t step) {
  std::vector<float> kept;
  kept.reserve(values.size() / step + 1);
  for (std::size_t i = 0; i < values.size(); i += step)
    if (std::isfinite(values[i])) kept.push_back(values[i]);
  return kept;
}

double valueAtRank(std::vector<float>& values, std::size_t rank) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank),
                   values.end());
  return values[rank];
}

}  // namespace

ValueLimits limitsOfValues(ScaleLimits rule, const std::vector<float>& values, ValueLimits typed) {
  constexpr ValueLimits kNone{0.0, 1.0};
  switch (rule) {
    case ScaleLimits::typed:
      return typed;
    case ScaleLimits::zscale: {
      const std::vector<float> kept =
          finiteValues(values, std::max<std::size_t>(1, values.size() / 1000));
      std::vector<double> sample(kept.begin(), kept.end());
      std::sort(sample.begin(), sample.end());
      return zscaleLimits(sample);
    }
    case ScaleLimits::minmax: {
      const std::vector<float> kept = finiteValues(values, 1);
      if (kept.empty()) return kNone;
      const auto [lo, hi] = std::minmax_element(kept.begin(), kept.end());
      return {*lo, *hi};
    }
    case ScaleLimits::standard:
    case ScaleLimits::percentile995:
    case ScaleLimits::percentile999:
      break;
  }
  std::vector<float> kept = finiteValues(values, 1);
  if (kept.empty()) return kNone;
  const double tail = rule == ScaleLimits::percentile999 ? 0.0005 : 0.0025;
  const double n1 = static_cast<double>(kept.size() - 1);
  const auto low = static_cast<std::size_t>(std::floor(tail * n1));
  const auto high = static_cast<std::size_t>(std::ceil((1.0 - tail) * n1));
  const double lo = valueAtRank(kept, low);
  return {lo, valueAtRank(kept, high)};
}

Raster pictureOfValues(const std::vector<float>& values, int width, int height,
                       const DisplayScale& scale, ValueLimits limits) {
  const bool colour = scale.colourMap != ColourMap::grey;
  Raster picture(width, height, colour ? PixelKind::colour : PixelKind::grey);
  if (picture.empty() || values.size() < static_cast<std::size_t>(width) * height) return picture;
  ScaledRows rows(SampleFormat::float32, PhysicalScaling{}, limits, scale.stretch, scale.invert,
                  scale.nanColour);
  if (colour) rows.setColourTable(&colourTableOf(scale.colourMap));
  const unsigned threads = rowThreadsFor(values.size() * sizeof(float));
  runRowBlocks(height, 64, threads, [&](unsigned, int first, int count) {
    // The values as the big-endian samples of a FITS row.
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * 4);
    for (int y = first; y < first + count; ++y) {
      const float* src = values.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        const auto bits = std::bit_cast<std::uint32_t>(src[x]);
        std::uint8_t* to = &samples[static_cast<std::size_t>(x) * 4];
        to[0] = static_cast<std::uint8_t>(bits >> 24);
        to[1] = static_cast<std::uint8_t>(bits >> 16);
        to[2] = static_cast<std::uint8_t>(bits >> 8);
        to[3] = static_cast<std::uint8_t>(bits);
      }
      std::uint8_t* dst = picture.row(height - 1 - y);
      if (colour)
        rows.scaleRowToPixels(samples.data(), width, dst);
      else
        rows.scaleRow(samples.data(), width, dst);
    }
  });
  return picture;
}

}  // namespace vv
