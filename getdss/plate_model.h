// The DSS plate polynomial of one plate file, forward and inverted.
//
// Pixel positions are those of the file: 1-based, pixel centres at whole
// numbers, x along NAXIS1, y along NAXIS2. The forward model is evaluated term
// by term in the same order as the viewer's polynomial readout, so a position
// found here reads back there to the last bits.
#pragma once

#include <array>
#include <optional>

namespace getdss {

struct Sky {
  double ra = 0;   // [rad]
  double dec = 0;  // [rad]
};

struct PlateModel {
  std::array<double, 20> amdx{};  // AMDX1..20 [arcsec/mm^k]
  std::array<double, 20> amdy{};  // AMDY1..20
  double ppo3 = 0, ppo6 = 0;      // [micron]
  double xPixelSize = 0, yPixelSize = 0;  // [micron]
  int cnpix1 = 0, cnpix2 = 0;     // corner of the file on the full scan [pixel]
  double centreRa = 0, centreDec = 0;  // tangent point [rad]
};

// Sky position of file pixel (x, y). Right ascension in [0, 2pi) for plates
// whose tangent point lies in [0, 2pi).
Sky pixelToSky(const PlateModel& m, double x, double y);

struct Pixel {
  double x = 0, y = 0;
};

// The file pixel whose sky position is `sky`, by Newton iteration on the
// polynomial to 0.001 pixel; nullopt when the position lies 90 degrees or more
// from the tangent point or the iteration does not converge.
std::optional<Pixel> skyToPixel(const PlateModel& m, const Sky& sky);

// d(xi, eta)/d(x, y) at file pixel (x, y), where (xi, eta) are the standard
// coordinates about `about` [rad]: the linear solution through that point.
struct Jacobian {
  double dxi_dx = 0, dxi_dy = 0, deta_dx = 0, deta_dy = 0;  // [rad/pixel]
};
Jacobian localDerivatives(const PlateModel& m, double x, double y, const Sky& about);

// Standard (gnomonic) coordinates of `sky` about `about` [rad]; nullopt at 90
// degrees or more from it.
std::optional<std::array<double, 2>> standardCoordinates(const Sky& about, const Sky& sky);

// Great-circle distance [rad].
double angularDistance(const Sky& a, const Sky& b);

}  // namespace getdss
