#include "plate_model.h"

#include <cmath>
#include <numbers>

namespace getdss {
namespace {

constexpr double kArcsecPerRadian = 206264.80624709636;

// Quadrant-correct arc tangent with the viewer's conventions: two zeros give 0,
// a zero y with negative x gives +pi.
double arcTan2(double y, double x) {
  if (x == 0 && y == 0) return 0;
  const double a = std::fabs(x);
  const double b = std::fabs(y);
  double r = a > b ? std::atan(b / a) : std::numbers::pi / 2 - std::atan(a / b);
  if (x < 0) r = std::numbers::pi - r;
  if (y < 0) r = -r;
  return r;
}

struct Standard {
  double xi = 0, eta = 0;  // [arcsec]
};

Standard polynomial(const PlateModel& m, double u, double v) {
  const auto& a = m.amdx;
  const auto& b = m.amdy;
  const double u2 = u * u, v2 = v * v, u3 = u * u2, v3 = v * v2, w = u2 + v2;
  const double xi = a[0] * u + a[1] * v + a[2] + a[3] * u2 + a[4] * u * v + a[5] * v2 + a[6] * w +
                    a[7] * u3 + a[8] * u2 * v + a[9] * u * v2 + a[10] * v3 + a[11] * u * w +
                    a[12] * u * w * w;
  const double eta = b[0] * v + b[1] * u + b[2] + b[3] * v2 + b[4] * u * v + b[5] * u2 + b[6] * w +
                     b[7] * v3 + b[8] * v2 * u + b[9] * v * u2 + b[10] * u3 + b[11] * v * w +
                     b[12] * v * w * w;
  return {xi, eta};
}

// d(xi, eta)/d(u, v) of the polynomial [arcsec/mm].
std::array<double, 4> polynomialDerivatives(const PlateModel& m, double u, double v) {
  const auto& a = m.amdx;
  const auto& b = m.amdy;
  const double u2 = u * u, v2 = v * v, uv = u * v, w = u2 + v2;
  const double dxu = a[0] + 2 * a[3] * u + a[4] * v + 2 * a[6] * u + 3 * a[7] * u2 +
                     2 * a[8] * uv + a[9] * v2 + a[11] * (w + 2 * u2) +
                     a[12] * (w * w + 4 * u2 * w);
  const double dxv = a[1] + a[4] * u + 2 * a[5] * v + 2 * a[6] * v + a[8] * u2 + 2 * a[9] * uv +
                     3 * a[10] * v2 + a[11] * 2 * uv + a[12] * 4 * uv * w;
  const double deu = b[1] + b[4] * v + 2 * b[5] * u + 2 * b[6] * u + b[8] * v2 + 2 * b[9] * uv +
                     3 * b[10] * u2 + b[11] * 2 * uv + b[12] * 4 * uv * w;
  const double dev = b[0] + 2 * b[3] * v + b[4] * u + 2 * b[6] * v + 3 * b[7] * v2 +
                     2 * b[8] * uv + b[9] * u2 + b[11] * (w + 2 * v2) +
                     b[12] * (w * w + 4 * v2 * w);
  return {dxu, dxv, deu, dev};
}

}  // namespace

Sky pixelToSky(const PlateModel& m, double x, double y) {
  const double X = m.cnpix1 + x - 1 + 0.5;
  const double Y = m.cnpix2 + y - 1 + 0.5;
  const double u = (m.ppo3 - X * m.xPixelSize) / 1000;
  const double v = (Y * m.yPixelSize - m.ppo6) / 1000;
  const Standard s = polynomial(m, u, v);
  const double xi = s.xi / kArcsecPerRadian;
  const double eta = s.eta / kArcsecPerRadian;
  const double t = std::sin(m.centreDec) / std::cos(m.centreDec);
  const double c = std::cos(m.centreDec);
  const double dra = arcTan2(xi / c, 1 - eta * t);
  double ra = dra + m.centreRa;
  if (ra < 0) ra += 2 * std::numbers::pi;
  const double dec = std::atan(std::cos(dra) * ((eta + t) / (1 - eta * t)));
  return {ra, dec};
}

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
  const auto st = standardCoordinates({m.centreRa, m.centreDec}, sky);
  if (!st) return std::nullopt;
  const double xi = (*st)[0] * kArcsecPerRadian;
  const double eta = (*st)[1] * kArcsecPerRadian;
  // Start from the linear terms alone, then Newton on the whole polynomial.
  const auto& a = m.amdx;
  const auto& b = m.amdy;
  const double det0 = a[0] * b[0] - a[1] * b[1];
  if (det0 == 0) return std::nullopt;
  double u = ((xi - a[2]) * b[0] - a[1] * (eta - b[2])) / det0;
  double v = (a[0] * (eta - b[2]) - b[1] * (xi - a[2])) / det0;
  const double mmPerPixelX = m.xPixelSize / 1000, mmPerPixelY = m.yPixelSize / 1000;
  for (int i = 0; i < 60; ++i) {
    const Standard s = polynomial(m, u, v);
    const auto d = polynomialDerivatives(m, u, v);
    const double det = d[0] * d[3] - d[1] * d[2];
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    const double rx = xi - s.xi, ry = eta - s.eta;
    const double du = (rx * d[3] - d[1] * ry) / det;
    const double dv = (d[0] * ry - d[2] * rx) / det;
    u += du;
    v += dv;
    if (!std::isfinite(u) || !std::isfinite(v)) return std::nullopt;
    if (std::fabs(du) / mmPerPixelX < 1e-3 && std::fabs(dv) / mmPerPixelY < 1e-3) {
      const double X = (m.ppo3 - 1000 * u) / m.xPixelSize;
      const double Y = (1000 * v + m.ppo6) / m.yPixelSize;
      return Pixel{X - m.cnpix1 + 0.5, Y - m.cnpix2 + 0.5};
    }
  }
  return std::nullopt;
}

Jacobian localDerivatives(const PlateModel& m, double x, double y, const Sky& about) {
  constexpr double h = 0.5;
  auto standard = [&](double px, double py) {
    return standardCoordinates(about, pixelToSky(m, px, py)).value_or(std::array<double, 2>{});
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
