// The DSS plate polynomial of one plate file, inverted.
//
// Pixel positions are those of the file: 1-based, pixel centres at whole
// numbers, x along NAXIS1, y along NAXIS2. The forward model is the viewer's
// own (vv::dssPixelToSky), so a position found here reads back there exactly
// as the inversion left it.
#pragma once

#include <array>
#include <optional>

#include "sky/plate_solution.h"

namespace getdss {

using Sky = vv::SkyPosition;        // [rad]
using PlateModel = vv::DssPlateModel;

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
