#include "fits/sky_level.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vv {
namespace {

// The median of v (reordered); v is not empty.
double medianOf(std::vector<float>& v) {
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double upper = v[mid];
  if (v.size() % 2 != 0) return upper;
  const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2;
}

std::vector<float> normalised(std::span<const float> values, const SkyLevel& level) {
  std::vector<float> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    out[i] = static_cast<float>((values[i] - level.median) / level.sigma);
  return out;
}

}  // namespace

SkyLevel robustSkyLevel(std::span<const float> values) {
  std::vector<float> finite;
  finite.reserve(values.size());
  for (float v : values)
    if (std::isfinite(v)) finite.push_back(v);
  if (finite.empty()) return {};
  SkyLevel level;
  level.median = medianOf(finite);
  for (float& v : finite) v = static_cast<float>(std::abs(v - level.median));
  const double mad = medianOf(finite);
  level.sigma = mad > 0 ? 1.4826 * mad : 1.0;
  return level;
}

std::vector<float> normalisedBySky(const std::vector<float>& values, const SkyLevel& level) {
  return normalised(values, level);
}

SkyDifference normalisedDifference(std::span<const float> a, std::span<const float> b) {
  SkyDifference d;
  d.levelA = robustSkyLevel(a);
  d.levelB = robustSkyLevel(b);
  d.values = normalised(b, d.levelB);
  const std::vector<float> normalA = normalised(a, d.levelA);
  for (std::size_t i = 0; i < d.values.size() && i < normalA.size(); ++i) d.values[i] -= normalA[i];
  return d;
}

}  // namespace vv
