// The main window's status line under the pointer: the FITS pixel, its
// sample as stored and as a physical value, the sky position in the
// caption's forms and in decimal degrees, and the solution that gave it.
#pragma once

#include <optional>
#include <string>

#include "fits/header_summary.h"
#include "sky/plate_solution.h"
#include "viewer/pointer_readout.h"

namespace vv {

struct StoredSample {
  double stored = 0;    // the sample as the file holds it
  double physical = 0;  // BSCALE x stored + BZERO
};

// The sample of the FITS pixel nearest (px, py) [1-based] in the file at
// path, whose header is the one scanned last (its BITPIX, NAXIS1, NAXIS2):
// one pread at the data offset, BSCALE and BZERO read from the header. A
// decoded file (gzip, tile-compressed) is read as the reader's decoded image.
// nullopt when the pixel lies outside the image, the format is unknown or
// the file cannot be read.
std::optional<StoredSample> storedSampleAt(const std::string& path, const FitsHeaderSummary& header,
                                           double px, double py);

// Three lines: "x <px>  y <py>  stored <s>  value <v>" (the sample part
// left out without a sample), the right ascension and declination in the
// caption's forms then in degrees, and the solution's name ("DSS plate
// polynomial", "linear WCS", or "no plate solution" with no position).
std::string statusLineText(const FitsHeaderSummary& header, const PointerReadout& readout,
                           bool dssChosen, const std::optional<StoredSample>& sample);

// "RA Dec" in the caption's forms, then in decimal degrees.
std::string positionClipboardText(const SkyPosition& position);

}  // namespace vv
