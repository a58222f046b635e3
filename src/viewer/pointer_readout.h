// What the image window's caption reads under the pointer: the FITS pixel
// the control pixel shows, its grey level, and the sky position there by the
// linear solution or by the DSS plate polynomial.
#pragma once

#include <optional>
#include <string>

#include "fits/header_summary.h"
#include "sky/plate_solution.h"

namespace vv {

// Where the pointer is and what the window shows there.
struct PointerAt {
  int x = 0, y = 0;  // control pixel under the pointer
  int controlWidth = 0, controlHeight = 0;
  int displayedRed = 0;        // 0..255, the grey shown at (x, y)
  std::string fileName;        // of the shown file, any folder part
  bool northArrow = false;     // the readout names pixel and grey
  bool dssPolynomial = false;  // the sky position by the plate polynomial
};

struct PointerReadout {
  std::string caption;
  std::optional<SkyPosition> position;  // [rad]; none without a solution of the file's own
  double pixelX = 0, pixelY = 0;        // the FITS pixel the caption names
};

// The caption at the pointer: the file's name part, two blanks, then with
// northArrow the grey as three digits, "=(", the FITS pixel x and y with three
// decimals, ")" and four blanks (else one blank), then the right ascension
// ("h:m:s") and after three blanks the declination ("d m s" with 'd'). The
// FITS pixel is the one whose centre lies under the control pixel's centre,
// y counted from the bottom, snapped to the control's pixel grid. The sky
// position is readoutSkyAtPixel's (fits/sky_readout.h): only a solution the
// header holds itself; without one the caption shows the grey and the pixel
// (whatever northArrow says) and no sky position. nullopt
// when the control or the picture has no extent (no stretch factor): the
// caption and the last position then stay as they are.
std::optional<PointerReadout> readoutAt(const FitsHeaderSummary& header, const PointerAt& at);

// The caption of readoutAt for FITS pixel (px, py) of at.fileName and the
// sky position there (none without a solution).
std::string readoutCaption(const PointerAt& at, double px, double py,
                           const std::optional<SkyPosition>& position);

}  // namespace vv
