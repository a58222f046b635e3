// The sky level and noise of an image, robustly: the median of its finite
// values and their median absolute deviation from it, scaled to a Gaussian's
// standard deviation (x 1.4826), so that stars and defects do not move them.
#pragma once

#include <span>
#include <vector>

namespace vv {

struct SkyLevel {
  double median = 0;
  double sigma = 1;  // 1.4826 x MAD; 1 where that is 0 (a flat image)
};

// Over every finite value (NaN and infinities left out); (0, 1) for none.
SkyLevel robustSkyLevel(std::span<const float> values);

// Each value as (value - median) / sigma; NaN stays NaN.
std::vector<float> normalisedBySky(const std::vector<float>& values, const SkyLevel& level);

// The difference of two images of one grid: b minus a, each normalised by
// its own sky level and noise (a moved star a dark and light pair, one
// brightened a positive source); the two levels found.
struct SkyDifference {
  std::vector<float> values;
  SkyLevel levelA, levelB;
};
SkyDifference normalisedDifference(std::span<const float> a, std::span<const float> b);

}  // namespace vv
