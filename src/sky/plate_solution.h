// Plate solutions: image pixel position to sky position by the linear WCS or by
// the DSS plate polynomial. Pixel positions are FITS ones: 1-based, pixel
// centres at whole numbers, y growing upwards in the picture.
#pragma once

#include <array>

#include "sky/rotation.h"

namespace vv {

struct SkyPosition {
  double ra = 0;   // [rad]
  double dec = 0;  // [rad]
};

// The linear solution as a header gives it.
struct LinearSolution {
  double crval1 = 0, crval2 = 0;  // reference sky position [rad]
  double crpix1 = 0, crpix2 = 0;  // reference pixel [pixel]
  double cdelt1 = 0, cdelt2 = 0;  // scale [deg/pixel]; used only through cd
  CdMatrix cd;                    // [deg/pixel]
};

// The DSS plate model.
struct DssPlateModel {
  std::array<double, 20> amdx{};                 // AMDX1..AMDX20 at [0..19] [arcsec/mm^k]
  std::array<double, 20> amdy{};                 // AMDY1..AMDY20 at [0..19]
  double ppo3 = 0, ppo6 = 0;                     // plate centre offsets [micron]
  int cnpix1 = 0, cnpix2 = 0;                    // corner of the cut-out on the plate scan [pixel]
  double xPixelSize = 0, yPixelSize = 0;         // [micron]
  double plateCentreRa = 0, plateCentreDec = 0;  // tangent point [rad]
};

// Inverse gnomonic projection through the CD matrix of image pixel (px, py)
// [pixel]. Right ascension in [0, 2pi),
// quadrant-correct also for points beyond a celestial pole. A ray that points
// at a pole gives declination +-pi/2 and right ascension crval1. Never throws.
SkyPosition wcsPixelToSky(const LinearSolution& linear, double px, double py);

// wcsPixelToSky for many pixels of one solution: the tangent point's sine and
// cosine taken once; the same results.
class WcsPixelToSky {
 public:
  explicit WcsPixelToSky(const LinearSolution& linear);
  SkyPosition operator()(double px, double py) const;

 private:
  LinearSolution linear_;
  double sinDec0_, cosDec0_;
};

// The published DSS polynomial at plate-scan pixel (x, y) counted from the
// corner of the cut-out (1-based) [pixel]. Right ascension in [0, 2pi). Where the
// quotient form has a zero denominator (1 - eta tan(dec_p), cos(dec_p)) the
// equivalent form without quotients gives the position. Never throws.
SkyPosition dssPixelToSky(const DssPlateModel& plate, double x, double y);

// The mouse readout: with polynomial, image pixel (px, py) [pixel] of a cut-out
// subsampled by `subsample` goes through dssPixelToSky; otherwise wcsPixelToSky.
SkyPosition skyAtPixel(const LinearSolution& linear, const DssPlateModel& plate, int subsample,
                       double px, double py, bool polynomial);

}  // namespace vv
