// Synthetic photographic star fields: sky background, stars with
// point-spread profiles that widen with brightness, halos round the bright
// ones, photographic saturation and noise. Deterministic for a given seed.
#pragma once

#include <cstdint>
#include <vector>

namespace survey {

struct Star {
  double x = 0, y = 0;  // file pixel (1-based, FITS)
  double magnitude = 0;
};

struct FieldLook {
  double sky = 4200;          // background level
  double noise = 28;          // standard deviation of the grain
  double saturation = 24000;  // density above the sky that a star reaches at most
  int randomStars = 4000;     // besides the given ones
};

// naxis1 x naxis2 samples, row 1 first. `stars` are drawn as given; the
// random ones lie anywhere on the field, mostly faint.
std::vector<std::uint16_t> renderStarField(long naxis1, long naxis2, const std::vector<Star>& stars,
                                           const FieldLook& look, std::uint64_t seed);

}  // namespace survey
