#include "sky/sky_to_pixel.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "sky/world_solution.h"

namespace vv {
namespace {

constexpr double kArcSecondsPerRadian = 206264.80624709636;
constexpr double kRadiansPerDegree = std::numbers::pi / 180;

}  // namespace

std::optional<std::array<double, 2>> skyToStandardCoordinates(const SkyPosition& about,
                                                              const SkyPosition& sky) {
  const double dra = sky.ra - about.ra;
  const double d = std::sin(sky.dec) * std::sin(about.dec) +
                   std::cos(sky.dec) * std::cos(about.dec) * std::cos(dra);
  if (!(d > 0)) return std::nullopt;
  const double xi = std::cos(sky.dec) * std::sin(dra) / d;
  const double eta = (std::sin(sky.dec) * std::cos(about.dec) -
                      std::cos(sky.dec) * std::sin(about.dec) * std::cos(dra)) /
                     d;
  return std::array<double, 2>{xi, eta};
}

double angularDistance(const SkyPosition& a, const SkyPosition& b) {
  const double sd = std::sin((b.dec - a.dec) / 2), sr = std::sin((b.ra - a.ra) / 2);
  const double h = sd * sd + std::cos(a.dec) * std::cos(b.dec) * sr * sr;
  return 2 * std::asin(std::sqrt(std::fmin(1.0, h)));
}

std::optional<PixelPosition> wcsSkyToPixel(const LinearSolution& linear, const SkyPosition& sky) {
  const auto standard = skyToStandardCoordinates({linear.crval1, linear.crval2}, sky);
  if (!standard) return std::nullopt;
  const CdMatrix& cd = linear.cd;
  const double det = cd.cd1_1 * cd.cd2_2 - cd.cd1_2 * cd.cd2_1;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  const double xi = (*standard)[0] / kRadiansPerDegree;  // [deg]
  const double eta = (*standard)[1] / kRadiansPerDegree;
  const double dx = (cd.cd2_2 * xi - cd.cd1_2 * eta) / det;
  const double dy = (cd.cd1_1 * eta - cd.cd2_1 * xi) / det;
  return PixelPosition{linear.crpix1 + dx, linear.crpix2 + dy};
}

std::optional<PixelPosition> dssSkyToPixel(const DssPlateModel& m, const SkyPosition& sky) {
  if (m.xPixelSize == 0 || m.yPixelSize == 0) return std::nullopt;
  const SkyPosition centre{m.plateCentreRa, m.plateCentreDec};
  const auto target = skyToStandardCoordinates(centre, sky);
  if (!target) return std::nullopt;
  // Start from the polynomial's linear terms alone (xi, eta [arcsec] from
  // u, v [mm]), then Newton on the whole model in plate-scan pixels.
  const auto& a = m.amdx;
  const auto& b = m.amdy;
  const double det0 = a[0] * b[0] - a[1] * b[1];
  if (det0 == 0) return std::nullopt;
  const double xi = (*target)[0] * kArcSecondsPerRadian;
  const double eta = (*target)[1] * kArcSecondsPerRadian;
  const double u = ((xi - a[2]) * b[0] - a[1] * (eta - b[2])) / det0;
  const double v = (a[0] * (eta - b[2]) - b[1] * (xi - a[2])) / det0;
  PixelPosition p{(m.ppo3 - 1000 * u) / m.xPixelSize - m.cnpix1 + 0.5,
                  (1000 * v + m.ppo6) / m.yPixelSize - m.cnpix2 + 0.5};
  for (int i = 0; i < 60; ++i) {
    const auto at = skyToStandardCoordinates(centre, dssPixelToSky(m, p.x, p.y));
    if (!at) return std::nullopt;
    const PlateDerivatives j = dssLocalDerivatives(m, p.x, p.y, centre);
    const double det = j.dxi_dx * j.deta_dy - j.dxi_dy * j.deta_dx;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    const double rx = (*target)[0] - (*at)[0], ry = (*target)[1] - (*at)[1];
    const double dx = (rx * j.deta_dy - j.dxi_dy * ry) / det;
    const double dy = (j.dxi_dx * ry - j.deta_dx * rx) / det;
    p.x += dx;
    p.y += dy;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    if (std::fabs(dx) < 1e-3 && std::fabs(dy) < 1e-3) return p;
  }
  return std::nullopt;
}

PlateDerivatives dssLocalDerivatives(const DssPlateModel& m, double x, double y,
                                     const SkyPosition& about) {
  constexpr double h = 0.5;
  auto standard = [&](double px, double py) {
    return skyToStandardCoordinates(about, dssPixelToSky(m, px, py))
        .value_or(std::array<double, 2>{});
  };
  const auto xp = standard(x + h, y), xm = standard(x - h, y);
  const auto yp = standard(x, y + h), ym = standard(x, y - h);
  return {(xp[0] - xm[0]) / (2 * h), (yp[0] - ym[0]) / (2 * h), (xp[1] - xm[1]) / (2 * h),
          (yp[1] - ym[1]) / (2 * h)};
}

SkyPosition ImageSolution::pixelToSky(double px, double py) const {
  if (!polynomial && (world || noSky)) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const auto s = world ? world->pixelToSky(px, py) : std::nullopt;
    return s.value_or(SkyPosition{nan, nan});
  }
  return skyAtPixel(linear, plate, subsample, px, py, polynomial);
}

std::optional<PixelPosition> ImageSolution::skyToPixel(const SkyPosition& sky) const {
  if (!polynomial && (world || noSky)) return world ? world->skyToPixel(sky) : std::nullopt;
  if (!polynomial) return wcsSkyToPixel(linear, sky);
  if (subsample < 1) return std::nullopt;
  const auto scan = dssSkyToPixel(plate, sky);
  if (!scan) return std::nullopt;
  // skyAtPixel's x = S (px - 0.5) + 0.5, solved for px.
  const double s = subsample;
  return PixelPosition{(scan->x - 0.5) / s + 0.5, (scan->y - 0.5) / s + 0.5};
}

}  // namespace vv
