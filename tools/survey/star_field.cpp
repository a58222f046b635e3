#include "star_field.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace survey {
namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double gaussian() {                                                         // Box-Muller
    const double u = 1 - uniform(), v = uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
  }

 private:
  std::uint64_t state_;
};

// Exposure of a star: flux relative to a 15th magnitude star.
double flux(double magnitude) { return std::pow(10.0, -0.4 * (magnitude - 15)); }

void addStar(std::vector<float>& exposure, long n1, long n2, const Star& s) {
  const double f = flux(s.magnitude);
  // Brighter images are wider on a photographic plate.
  const double sigma = 1.1 + 0.35 * std::max(0.0, 17 - s.magnitude);
  const double peak = 9000 * f / (sigma * sigma);
  const bool halo = s.magnitude < 10;
  const double haloScale = 4 * sigma + 6;
  const double haloPeak = halo ? 600 * std::sqrt(f) : 0;
  const double reach = halo ? 9 * haloScale : 5 * sigma;
  const long x0 = std::max<long>(1, static_cast<long>(std::floor(s.x - reach)));
  const long x1 = std::min<long>(n1, static_cast<long>(std::ceil(s.x + reach)));
  const long y0 = std::max<long>(1, static_cast<long>(std::floor(s.y - reach)));
  const long y1 = std::min<long>(n2, static_cast<long>(std::ceil(s.y + reach)));
  for (long y = y0; y <= y1; ++y) {
    float* row = exposure.data() + (y - 1) * n1;
    for (long x = x0; x <= x1; ++x) {
      const double r2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
      double e = peak * std::exp(-r2 / (2 * sigma * sigma));
      if (halo) e += haloPeak * std::exp(-std::sqrt(r2) / haloScale);
      row[x - 1] += static_cast<float>(e);
    }
  }
}

}  // namespace

std::vector<std::uint16_t> renderStarField(long n1, long n2, const std::vector<Star>& stars,
                                           const FieldLook& look, std::uint64_t seed) {
  Random random(seed);
  std::vector<float> exposure(static_cast<std::size_t>(n1 * n2), 0.0f);
  for (const Star& s : stars) addStar(exposure, n1, n2, s);
  for (int i = 0; i < look.randomStars; ++i) {
    // Counts grow by a factor of two per magnitude: m = 21 + log2(u).
    const double magnitude = std::max(7.5, 21 + std::log2(1 - random.uniform()));
    const double x = 1 + random.uniform() * (n1 - 1), y = 1 + random.uniform() * (n2 - 1);
    addStar(exposure, n1, n2, {x, y, magnitude});
  }
  std::vector<std::uint16_t> samples(exposure.size());
  for (long y = 1; y <= n2; ++y) {
    // A gentle gradient across the plate, as a real sky has.
    const double skyRow = look.sky * (1 + 0.04 * (static_cast<double>(y) / n2 - 0.5));
    for (long x = 1; x <= n1; ++x) {
      const std::size_t i = static_cast<std::size_t>((y - 1) * n1 + (x - 1));
      const double density = look.saturation * (1 - std::exp(-exposure[i] / look.saturation));
      const double v = skyRow + density + look.noise * random.gaussian();
      samples[i] = static_cast<std::uint16_t>(std::clamp(std::nearbyint(v), 0.0, 65535.0));
    }
  }
  return samples;
}

}  // namespace survey
