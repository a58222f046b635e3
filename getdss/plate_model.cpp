#include "plate_model.h"

#include <cmath>

namespace getdss {
namespace {

constexpr double kArcsecPerRadian = 206264.80624709636;

}  // namespace

std::optional<std::array<double, 2>> standardCoordinates(const Sky& about, const Sky& sky) {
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

std::optional<Pixel> skyToPixel(const PlateModel& m, const Sky& sky) {
  if (m.xPixelSize == 0 || m.yPixelSize == 0) return std::nullopt;
  const Sky centre{m.plateCentreRa, m.plateCentreDec};
  const auto target = standardCoordinates(centre, sky);
  if (!target) return std::nullopt;
  // Start from the polynomial's linear terms alone (xi, eta [arcsec] from
  // u, v [mm]), then Newton on the whole model in file pixels.
  const auto& a = m.amdx;
  const auto& b = m.amdy;
  const double det0 = a[0] * b[0] - a[1] * b[1];
  if (det0 == 0) return std::nullopt;
  const double xi = (*target)[0] * kArcsecPerRadian;
  const double eta = (*target)[1] * kArcsecPerRadian;
  const double u = ((xi - a[2]) * b[0] - a[1] * (eta - b[2])) / det0;
  const double v = (a[0] * (eta - b[2]) - b[1] * (xi - a[2])) / det0;
  Pixel p{(m.ppo3 - 1000 * u) / m.xPixelSize - m.cnpix1 + 0.5,
          (1000 * v + m.ppo6) / m.yPixelSize - m.cnpix2 + 0.5};
  for (int i = 0; i < 60; ++i) {
    const auto at = standardCoordinates(centre, vv::dssPixelToSky(m, p.x, p.y));
    if (!at) return std::nullopt;
    const Jacobian j = localDerivatives(m, p.x, p.y, centre);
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

Jacobian localDerivatives(const PlateModel& m, double x, double y, const Sky& about) {
  constexpr double h = 0.5;
  auto standard = [&](double px, double py) {
    return standardCoordinates(about, vv::dssPixelToSky(m, px, py)).value_or(std::array<double, 2>{});
  };
  const auto xp = standard(x + h, y), xm = standard(x - h, y);
  const auto yp = standard(x, y + h), ym = standard(x, y - h);
  return {(xp[0] - xm[0]) / (2 * h), (yp[0] - ym[0]) / (2 * h), (xp[1] - xm[1]) / (2 * h),
          (yp[1] - ym[1]) / (2 * h)};
}

double angularDistance(const Sky& a, const Sky& b) {
  // Haversine: exact for small distances.
  const double sd = std::sin((b.dec - a.dec) / 2), sr = std::sin((b.ra - a.ra) / 2);
  const double h = sd * sd + std::cos(a.dec) * std::cos(b.dec) * sr * sr;
  return 2 * std::asin(std::sqrt(std::fmin(1.0, h)));
}

}  // namespace getdss
