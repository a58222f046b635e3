#include "viewer/colour_bar.h"

#include <charconv>
#include <cmath>

#include "fits/header_scan.h"

namespace vv {

namespace {

// The fraction t in 0..1 whose stretch is f (stretchFraction's inverse).
double unstretched(ScaleStretch stretch, double f) {
  switch (stretch) {
    case ScaleStretch::linear:
      return f;
    case ScaleStretch::log:
      return (std::pow(1001.0, f) - 1) / 1000;
    case ScaleStretch::sqrt:
      return f * f;
    case ScaleStretch::asinh:
      return std::sinh(f * std::asinh(10.0)) / 10;
  }
  return f;
}

std::string fourDigits(double value) {
  char text[32];
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4).ptr;
  return std::string(text, end);
}

}  // namespace

double physicalAtLevel(const FitsState& state, const DisplayScale& scale,
                       const PhysicalScaling& physical, double level) {
  const double f = level / 256;  // level = round(256 f), as both renders map
  if (scale.limits == ScaleLimits::standard) {
    // grey = (stored - low + bzero) x 256 / (high - low), bzero the
    // header's BZERO rounded to a whole number as the scan reads it, the
    // range as adjusted by the bars.
    const double low = state.displayRange.low, high = state.displayRange.high;
    const double width = high == low ? 1 : high - low;
    const double stored = low - roundToInt32(physical.bzero) + f * width;
    return physical.bscale * stored + physical.bzero;
  }
  const double t = unstretched(scale.stretch, scale.invert ? 1 - f : f);
  return state.scaledLow + t * (state.scaledHigh - state.scaledLow);
}

std::vector<ColourBarLabel> colourBarLabels(const FitsState& state, const DisplayScale& scale,
                                            const PhysicalScaling& physical) {
  std::vector<ColourBarLabel> labels;
  for (int level : {0, 64, 128, 192, 255})
    labels.push_back({level, fourDigits(physicalAtLevel(state, scale, physical, level))});
  return labels;
}

}  // namespace vv
