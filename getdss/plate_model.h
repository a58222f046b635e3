// The DSS plate polynomial of one plate file and its inverse, in the library's
// own names. The model, the forward and the inverse conversion are the
// viewer's (sky/plate_solution.h, sky/sky_to_pixel.h), so a position found
// here reads back there exactly as the inversion left it.
//
// Pixel positions are those of the file: 1-based, pixel centres at whole
// numbers, x along NAXIS1, y along NAXIS2.
#pragma once

#include "sky/plate_solution.h"
#include "sky/sky_to_pixel.h"

namespace getdss {

using Sky = vv::SkyPosition;  // [rad]
using PlateModel = vv::DssPlateModel;
using Pixel = vv::PixelPosition;
using Jacobian = vv::PlateDerivatives;  // [rad/pixel]

// The file pixel whose sky position is `sky`, to 0.001 pixel (vv::dssSkyToPixel).
inline std::optional<Pixel> skyToPixel(const PlateModel& m, const Sky& sky) {
  return vv::dssSkyToPixel(m, sky);
}

// d(xi, eta)/d(x, y) at file pixel (x, y) about `about` (vv::dssLocalDerivatives).
inline Jacobian localDerivatives(const PlateModel& m, double x, double y, const Sky& about) {
  return vv::dssLocalDerivatives(m, x, y, about);
}

using vv::angularDistance;

}  // namespace getdss
