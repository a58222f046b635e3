// The process-wide values taken from FITS headers, and the state the FITS
// routines share with the windows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sky/plate_solution.h"
#include "sky/sky_to_pixel.h"
#include "sky/world_solution.h"

namespace vv {

// Sample levels that map to black (low) and to white (high).
struct DisplayRange {
  std::int32_t low = 0;
  std::int32_t high = 0;
};

// Values as the last header scan left them. A scan resets some fields and keeps
// the others from the previous file (see header_scan.h); the initialisers are
// the values at program start.
struct FitsHeaderSummary {
  int bitpix = 0;
  int naxis1 = 100;
  int naxis2 = 100;
  int subsample = 0;  // plate-scan pixels per image pixel; 1 after any scan without SUBSAMP
  LinearSolution linear;
  double northAngle = 0;  // [rad]
  DssPlateModel plate;
  double plateDecSign = 0;  // +1, -1, or 0 before any PLTDECSN card
  double equinox = 0, exposure = 0, bandpass = 0;
  std::string dateObs, ut, plateLabel, plateId, telescope, instrument, origin, timeObs;
  // Whether the header scanned last holds a solution itself, not one kept
  // from an earlier file: its own AMDX and AMDY cards; its own CD or CDELT
  // cards giving a non-zero CD matrix. Reset by every scan.
  bool ownPlateSolution = false;
  bool ownLinearSolution = false;
  // Whether the header's world coordinates go beyond what the linear solution
  // describes (a projection other than TAN, PC, PV, LONPOLE/LATPOLE, a
  // distortion, axes other than RA---TAN/DEC--TAN, a frame other than
  // ICRS/FK5 J2000); then WCSLIB's reading of them, or why they give no sky
  // position. Reset by every scan; the linear solution is never used for such
  // a header.
  bool beyondLinear = false;
  std::shared_ptr<const WorldSolution> world;
  // Random groups (GROUPS = T with NAXIS1 = 0): no picture. Reset by every
  // scan.
  bool randomGroups = false;
  // An image axis up to NAXIS of the header's own with a length below 1
  // (NAXISn = 0, or a negative one): the image holds no pixel. Reset by every
  // scan.
  bool emptyAxis = false;
  std::string worldRefusal;
};

// Whether the summary holds a DSS plate polynomial: pixel sizes and the first
// coefficients of both axes.
inline bool hasPlatePolynomial(const FitsHeaderSummary& h) {
  return h.plate.xPixelSize != 0 && h.plate.yPixelSize != 0 && h.plate.amdx[0] != 0 &&
         h.plate.amdy[0] != 0;
}

// The solution the readout uses with the polynomial flag given: without the
// polynomial, the world solution of a header beyond the linear one (none when
// WCSLIB gave none).
inline ImageSolution imageSolutionOf(const FitsHeaderSummary& h, bool polynomial) {
  const bool world = !polynomial && h.beyondLinear;
  return {h.linear, h.plate, h.subsample, polynomial, world ? h.world : nullptr, world && !h.world};
}

inline constexpr const char* kRandomGroupsNoImage =
    "Random groups (GROUPS = T) are no image: nothing to show in the FITS file !";
inline constexpr const char* kEmptyAxisNoImage =
    "An image axis of length 0 (NAXISn = 0): no pixel to show in the FITS file !";
inline constexpr const char* kSixtyFourBitNotRead =
    "64-bit integer samples (BITPIX = 64) are not read: nothing to show in the FITS file !";

// Why the header scanned last describes no picture, or nullptr: random
// groups, an image axis without pixels, or 64-bit integer samples. Every
// command that reads the pixels refuses such a file with this text.
inline const char* noPictureReason(const FitsHeaderSummary& h) {
  if (h.randomGroups) return kRandomGroupsNoImage;
  if (h.emptyAxis) return kEmptyAxisNoImage;
  if (h.bitpix == 64) return kSixtyFourBitNotRead;
  return nullptr;
}

// Everything the FITS routines keep between calls. One object, owned by the
// application (or a test), passed by reference.
struct FitsState {
  FitsHeaderSummary header;
  DisplayRange displayRange;
  std::array<std::int32_t, 256> histogram{};
  // The physical values shown as black and white by the last render pass
  // under a display scale other than the standard one.
  double scaledLow = 0.0, scaledHigh = 0.0;
};

}  // namespace vv
