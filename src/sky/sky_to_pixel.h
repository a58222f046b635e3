// Sky position to pixel position: the inverses of the plate solutions, and the
// plate solution of one image as a pair of conversions.
//
// Pixel positions are FITS ones, as in plate_solution.h: 1-based, pixel
// centres at whole numbers, y growing upwards in the picture.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "sky/plate_solution.h"

namespace vv {

class WorldSolution;

struct PixelPosition {
  double x = 0, y = 0;  // [pixel]
};

// Standard (gnomonic) coordinates xi (towards east) and eta (towards north) of
// `sky` on the plane tangent at `about` [rad]; nullopt at 90 degrees or more
// from it.
std::optional<std::array<double, 2>> skyToStandardCoordinates(const SkyPosition& about,
                                                              const SkyPosition& sky);

// Great-circle distance [rad], exact also for small distances (haversine).
double angularDistance(const SkyPosition& a, const SkyPosition& b);

// The inverse of wcsPixelToSky in closed form: the gnomonic projection about
// (crval1, crval2), then the inverse CD matrix. nullopt for a position 90
// degrees or more from the reference point or a singular matrix.
std::optional<PixelPosition> wcsSkyToPixel(const LinearSolution& linear, const SkyPosition& sky);

// The inverse of dssPixelToSky: the plate-scan pixel counted from the corner of
// the cut-out whose polynomial position is `sky`, by Newton iteration to 0.001
// pixel from the polynomial's linear terms. nullopt when the position lies 90
// degrees or more from the tangent point, the model has no pixel size or the
// iteration does not converge.
std::optional<PixelPosition> dssSkyToPixel(const DssPlateModel& plate, const SkyPosition& sky);

// d(xi, eta)/d(x, y) of the polynomial at plate-scan pixel (x, y), where
// (xi, eta) are the standard coordinates about `about`: the linear solution
// through that point [rad/pixel]. Central differences over half a pixel.
struct PlateDerivatives {
  double dxi_dx = 0, dxi_dy = 0, deta_dx = 0, deta_dy = 0;  // [rad/pixel]
};
PlateDerivatives dssLocalDerivatives(const DssPlateModel& plate, double x, double y,
                                     const SkyPosition& about);

// The plate solution of one image in use for its readout: the linear one, the
// polynomial of a cut-out subsampled by `subsample` (as skyAtPixel), or a
// world solution read by WCSLIB (world set), or none at all (noSky: a header
// whose world coordinates give no sky position).
struct ImageSolution {
  LinearSolution linear;
  DssPlateModel plate;
  int subsample = 1;
  bool polynomial = false;
  std::shared_ptr<const WorldSolution> world = nullptr;
  bool noSky = false;

  // skyAtPixel at image pixel (px, py), or the world solution's position
  // there; NaN where that has none (and everywhere with noSky).
  SkyPosition pixelToSky(double px, double py) const;
  // Its inverse: the image pixel whose readout is `sky` (to 0.001 plate-scan
  // pixel for the polynomial); nullopt where the inverse of the solution in
  // use has none.
  std::optional<PixelPosition> skyToPixel(const SkyPosition& sky) const;
};

}  // namespace vv
