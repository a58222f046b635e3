// The main window's status line under the pointer: the FITS pixel, its
// sample as stored and as a physical value, the sky position in the
// caption's forms and in decimal degrees, and the solution that gave it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fits/display_scale.h"
#include "fits/header_summary.h"
#include "sky/plate_solution.h"
#include "viewer/pointer_readout.h"

namespace vv {

class FitsReader;

struct StoredSample {
  double stored = 0;    // the sample as the file holds it
  double physical = 0;  // BSCALE x stored + BZERO; NaN for a blank one
  bool blank = false;   // the stored value is the header's BLANK
};

// The physical value as shown: "BLANK" for a blank sample, "NaN" for a
// floating-point NaN, "inf"/"-inf", else the shortest text that reads back
// as the value (locale-free).
std::string physicalValueText(const StoredSample& sample);

// The samples of the picture's file for the status line, read on every
// pointer move: what they need of the file is kept once per picture, the file
// open (a decoded file, gzip or tile-compressed, as the reader's decoded
// image), its data offset, BSCALE and BZERO, and of the header scanned last
// its BITPIX, NAXIS1 and NAXIS2. A sample then costs one pread. The image
// read is the file's first (the one the render shows by default).
class PictureSamples {
 public:
  // A file that cannot be opened or read gives no samples.
  PictureSamples(const std::string& path, const FitsHeaderSummary& header);
  ~PictureSamples();
  PictureSamples(const PictureSamples&) = delete;
  PictureSamples& operator=(const PictureSamples&) = delete;

  // Whether these are the samples of path read for header (its BITPIX,
  // NAXIS1 and NAXIS2).
  bool describe(const std::string& path, const FitsHeaderSummary& header) const;

  // The sample of the FITS pixel nearest (px, py) [1-based]; nullopt when the
  // pixel lies outside the image, the format is unknown or the file cannot be
  // read.
  std::optional<StoredSample> at(double px, double py) const;
  // The file's BSCALE, BZERO and BLANK (the defaults without samples).
  const PhysicalScaling& scaling() const { return scaling_; }

 private:
  std::string path_;
  int bitpix_, naxis1_, naxis2_;
  std::unique_ptr<FitsReader> reader_;  // null when the file cannot be read
  std::uint64_t dataStart_ = 0;
  PhysicalScaling scaling_;
};

// Three lines: "x <px>  y <py>  stored <s>  value <v>" (the sample part
// left out without a sample; v as physicalValueText), the right ascension and declination in the
// caption's forms then in degrees, and the solution's name ("DSS plate
// polynomial", "linear WCS", or "no plate solution" with no position).
std::string statusLineText(const FitsHeaderSummary& header, const PointerReadout& readout,
                           bool dssChosen, const std::optional<StoredSample>& sample);

// "RA Dec" in the caption's forms, then in decimal degrees.
std::string positionClipboardText(const SkyPosition& position);

}  // namespace vv
