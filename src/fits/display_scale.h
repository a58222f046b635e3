// Display scales beside the standard grey rule: which sample values map to
// black and white (limits), how the values between are spread (stretch),
// inversion and the colour of NaN samples.
//
// The standard rule (DisplayScale{}) is the rendering of render.h, untouched:
// callers test isStandard() and keep their own path for it. Every other
// choice works on physical values, BSCALE x stored + BZERO, with NaN (and
// infinities) left out of every limit, and so are the samples of an integer
// image that hold the header's BLANK.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fits/sample_scaling.h"

namespace vv {

enum class ScaleLimits {
  standard,       // the display range of the header scan, as render.h uses it
  minmax,         // the smallest and largest finite value
  zscale,         // the zscale algorithm on a sample of about 1000 values, contrast 0.25
  percentile995,  // the central 99.5 % of the finite values (0.25 % cut at each end)
  percentile999,  // the central 99.9 % (0.05 % at each end)
  typed,          // low and high as given (DisplayScale::typedLimits)
};

enum class ScaleStretch { linear, log, sqrt, asinh };

// The colours the grey levels are shown in (colour_map.h); grey shows them as
// they are.
// diverging is for values about zero (a difference of two images): it is not
// among the maps a picture's scale offers.
enum class ColourMap { grey, heat, cool, rainbow, viridis, cubehelix, diverging };

// Physical values that map to black (low) and white (high). low may exceed
// high (a negative BSCALE between two limits that were found in stored order
// is not possible, but callers may set them so): the picture then runs the
// other way.
struct ValueLimits {
  double low = 0.0;
  double high = 1.0;
  bool operator==(const ValueLimits&) const = default;
};

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

struct DisplayScale {
  ScaleLimits limits = ScaleLimits::standard;
  ScaleStretch stretch = ScaleStretch::linear;
  bool invert = false;  // black stars on white
  Rgb nanColour;        // black, as the standard rule shows NaN
  ColourMap colourMap = ColourMap::grey;
  ValueLimits typedLimits;  // the physical values of ScaleLimits::typed
  bool operator==(const DisplayScale&) const = default;
  // The standard rule with nothing added: the render pass of render.h as it is.
  bool isStandard() const { return *this == DisplayScale{}; }
  // Whether the grey levels are those of the standard rule (any colour map).
  bool greyIsStandard() const {
    DisplayScale grey = *this;
    grey.colourMap = ColourMap::grey;
    return grey.isStandard();
  }
};

// The command-line and settings names: "default", "minmax", "zscale",
// "p99.5", "p99.9", "typed"; "linear", "log", "sqrt", "asinh". The parsers
// take exactly these (nullopt for anything else).
const char* scaleLimitsName(ScaleLimits limits);
const char* scaleStretchName(ScaleStretch stretch);
std::optional<ScaleLimits> scaleLimitsFromName(std::string_view name);
std::optional<ScaleStretch> scaleStretchFromName(std::string_view name);
// "RRGGBB" in hexadecimal digits (either case) to a colour and back.
std::optional<Rgb> rgbFromHex(std::string_view text);
std::string rgbToHex(Rgb colour);
// "LOW,HIGH": two finite decimal numbers (as std::from_chars reads them, no
// spaces, no locale) that differ; nullopt for anything else. Back as the
// shortest texts that read as the same numbers.
std::optional<ValueLimits> valueLimitsFromText(std::string_view text);
std::string valueLimitsToText(ValueLimits limits);

// physical = bscale x stored + bzero, the header's BSCALE (1 without one) and
// BZERO (0 without one) as real numbers. blank: the stored value the BLANK
// card marks as undefined (integer images only), when the header has one.
struct PhysicalScaling {
  double bscale = 1.0;
  double bzero = 0.0;
  std::optional<double> blank;
};

// The BSCALE, BZERO and BLANK cards of the header in the first headerBytes
// bytes of the file open as fd (read with pread; the file position is left
// alone). Cards that cannot be read leave the defaults; a BLANK that is not a
// whole number is none.
PhysicalScaling readPhysicalScaling(int fd, std::uint64_t headerBytes);

// Where the samples of one image lie in a file.
struct ImageLayout {
  int fd = -1;
  std::uint64_t dataStart = 0;  // byte offset of the first sample
  SampleFormat format = SampleFormat::unknown;
  int width = 0, height = 0;  // naxis1, naxis2
  PhysicalScaling scaling;
};

// The zscale sample: rows spread evenly over the image, samples spread evenly
// along each row, about optimalSize finite physical values in all, sorted.
// Rows that the file does not hold in full give what they hold.
std::vector<double> sampleImage(const ImageLayout& image, int optimalSize);

// The zscale limits of a sorted sample: a straight line fitted to the sorted
// values with iterative 2.5-sigma rejection (grown by 1 % of the sample, at
// most 5 rounds), its slope divided by contrast, laid through the median and
// limited to the sample's range. Fewer than half the values kept, or fewer
// than 5, gives the sample's own minimum and maximum. An empty sample gives
// (0, 1).
ValueLimits zscaleLimits(const std::vector<double>& sortedSample, double contrast = 0.25);

// The limits of a rule other than standard over the image. minmax and the
// percentiles read every sample once (percentiles exactly, for 8- and 16-bit
// samples through a count per stored value, for wider ones through the values
// near the ranks that a sample points to), large images by blocks of rows on
// several threads (rowThreadsFor) with the same result on any number; zscale
// reads a sample only. Rows the file does not hold give nothing (the row it
// ends in gives the samples it holds in full). An image without finite values
// gives (0, 1).
ValueLimits computeValueLimits(ScaleLimits rule, const ImageLayout& image);

// The background and brightness positions (-100..100) on top of limits:
// low moves up by width x background / 100, high down by width x brightness /
// 100 (negative positions widen). high ends above low (the same order as
// before when low was above high).
ValueLimits adjustValueLimits(ValueLimits limits, int background, int brightness);

// The stretch of t in 0..1 onto 0..1: t; log10(1000 t + 1) / log10(1001); sqrt(t);
// asinh(10 t) / asinh(10).
double stretchFraction(ScaleStretch stretch, double t);

// Turns rows of samples into pixels through limits and a stretch: a sample's
// fraction t = (physical - low) / (high - low), limited to 0..1, stretched,
// inverted when asked, becomes the grey level round(256 x f) limited to
// 0..255 (so high is white as in the standard rule). NaN samples take the
// NaN colour. Const and shared by any number of threads.
class ScaledRows {
 public:
  ScaledRows(SampleFormat format, PhysicalScaling scaling, ValueLimits limits, ScaleStretch stretch,
             bool invert, Rgb nanColour);
  // count grey levels from count samples (NaN as the grey of the NaN colour:
  // 0.299 R + 0.587 G + 0.114 B).
  void scaleRow(const std::uint8_t* src, int count, std::uint8_t* grey) const;
  // count pixels (blue, green, red) to dst, 3 x count bytes; nothing past it.
  // A level shows in its colour of the colour table when one is set, else as
  // grey.
  void scaleRowToPixels(const std::uint8_t* src, int count, std::uint8_t* dst) const;
  // The colours of the levels for scaleRowToPixels (held, not copied: it
  // outlives this object); nullptr for grey.
  void setColourTable(const std::array<Rgb, 256>* table) { table_ = table; }
  // Adds 1 to counts[grey level] for each of count samples that is not NaN.
  void countRow(const std::uint8_t* src, int count, std::uint64_t* counts) const;

 private:
  // The grey level of a physical value; -1 for NaN.
  int greyOf(double physical) const;
  SampleFormat format_;
  PhysicalScaling scaling_;
  ValueLimits limits_;
  Rgb nan_;
  std::uint8_t nanGrey_;
  std::vector<std::uint8_t> byFraction_;  // grey by fraction in 1/65535 steps
  std::vector<std::uint8_t> byRaw_;       // 8- and 16-bit: grey by raw big-endian value
  const std::array<Rgb, 256>* table_ = nullptr;
};

}  // namespace vv
