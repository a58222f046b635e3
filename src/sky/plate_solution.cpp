#include "sky/plate_solution.h"

#include <cmath>
#include <numbers>

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kArcSecondsPerRadian = 206264.80624709636;

// Into [0, 2pi). The usual case is one step away; a sum that rounds onto 2pi
// after the step is 0. A non-finite value stays as it is.
double normalizedRa(double ra) {
  if (ra < 0)
    ra += kTwoPi;
  else if (ra >= kTwoPi)
    ra -= kTwoPi;
  if (!(ra >= 0 && ra < kTwoPi) && std::isfinite(ra)) {
    ra = std::fmod(ra, kTwoPi);
    if (ra < 0) ra += kTwoPi;
  }
  if (ra >= kTwoPi) ra = 0;
  return ra;
}

}  // namespace

SkyPosition wcsPixelToSky(const LinearSolution& linear, double px, double py) {
  return WcsPixelToSky(linear)(px, py);
}

WcsPixelToSky::WcsPixelToSky(const LinearSolution& linear)
    : linear_(linear), sinDec0_(std::sin(linear.crval2)), cosDec0_(std::cos(linear.crval2)) {}

SkyPosition WcsPixelToSky::operator()(double px, double py) const {
  const LinearSolution& linear = linear_;
  const CdMatrix& cd = linear.cd;
  const double dx = px - linear.crpix1;
  const double dy = py - linear.crpix2;
  const double xi = (dx * cd.cd1_1 + dy * cd.cd1_2) * kPi / 180;
  const double eta = (dx * cd.cd2_1 + dy * cd.cd2_2) * kPi / 180;
  const double sinDec0 = sinDec0_;
  const double cosDec0 = cosDec0_;
  const double g = cosDec0 - sinDec0 * eta;
  const double h = std::sqrt(xi * xi + g * g);
  // The two-argument arc tangent keeps points beyond the pole (g < 0) on
  // their own side of the sky; atan(xi / g) would put them 12 h off.
  const double ra = normalizedRa(arcTan2(xi, g) + linear.crval1);
  const double n = sinDec0 + cosDec0 * eta;
  // h is 0 only where the ray points at a celestial pole: the declination is
  // then +-90 degrees by the sign of n (and the right ascension crval1).
  const double dec = h == 0 ? (n < 0 ? -kPi / 2 : kPi / 2) : std::atan(n / h);
  return {ra, dec};
}

SkyPosition dssPixelToSky(const DssPlateModel& plate, double x, double y) {
  const auto& a = plate.amdx;
  const auto& b = plate.amdy;
  const double px = plate.cnpix1 + x - 1 + 0.5;
  const double py = plate.cnpix2 + y - 1 + 0.5;
  const double u = (plate.ppo3 - px * plate.xPixelSize) / 1000;
  const double v = (py * plate.yPixelSize - plate.ppo6) / 1000;
  const double u2 = u * u;
  const double v2 = v * v;
  const double u3 = u * u2;
  const double v3 = v * v2;
  const double w = u2 + v2;
  const double xiSeconds = a[0] * u + a[1] * v + a[2] + a[3] * u2 + a[4] * u * v + a[5] * v2 +
                           a[6] * w + a[7] * u3 + a[8] * u2 * v + a[9] * u * v2 + a[10] * v3 +
                           a[11] * u * w + a[12] * u * w * w;
  const double etaSeconds = b[0] * v + b[1] * u + b[2] + b[3] * v2 + b[4] * u * v + b[5] * u2 +
                            b[6] * w + b[7] * v3 + b[8] * v2 * u + b[9] * v * u2 + b[10] * u3 +
                            b[11] * v * w + b[12] * v * w * w;
  const double xi = xiSeconds / kArcSecondsPerRadian;
  const double eta = etaSeconds / kArcSecondsPerRadian;

  const double s = std::sin(plate.plateCentreDec);
  const double c = std::cos(plate.plateCentreDec);
  if (c == 0 || 1 - eta * (s / c) == 0) {
    // The quotient form below divides by c and by 1 - eta t. Here the
    // direction comes from the equivalent form without quotients (the one the
    // linear solution uses); where both are defined they agree.
    const double g = c - eta * s;
    const double ra = normalizedRa(arcTan2(xi, g) + plate.plateCentreRa);
    return {ra, arcTan2(s + eta * c, std::hypot(xi, g))};
  }
  const double t = s / c;
  const double deltaRa = arcTan2(xi / c, 1 - eta * t);
  const double ra = normalizedRa(deltaRa + plate.plateCentreRa);
  const double dec = std::atan(std::cos(deltaRa) * ((eta + t) / (1 - eta * t)));
  return {ra, dec};
}

SkyPosition skyAtPixel(const LinearSolution& linear, const DssPlateModel& plate, int subsample,
                       double px, double py, bool polynomial) {
  if (!polynomial) return wcsPixelToSky(linear, px, py);
  // The centre of image pixel 1 lies in the middle of its first S scan pixels.
  const double scale = subsample;
  return dssPixelToSky(plate, scale * (px - 0.5) + 0.5, scale * (py - 0.5) + 0.5);
}

}  // namespace vv
