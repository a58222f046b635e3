// Grey rendering and the automatic range.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fits/header_summary.h"

namespace vv {

class ImageDisplay;
class ViewerControls;

inline constexpr const char* kTooLargeFitsFile = "Too large FITS file !!!!!";

// The render pass: caption (the text after the last '/'), scan, size limit,
// picture of naxis1 x naxis2 through the adjusted display range (FITS row 0 at
// the bottom), then the end steps: the 8-bit command states, the north arrow,
// the repaint.
// Failures reach the user through display: a file that cannot be opened or
// ends before its END card gets a beep and "Error loading FITS file !" and
// nothing more; a row wider than the 40000-byte row buffer or a picture that
// the memory cannot hold gets a beep and "Too large FITS file !!!!!", bitpix
// becomes 8, and the end steps run on the old picture. A file that ends inside
// the pixel data is rendered in full as if its rows were read one after the
// other through one row buffer: the row the file ends in is the bytes it still
// has over the rest of the row before (zeros before row 0), and every later
// row repeats it; they cost no reads. NaN samples are black. BITPIX values
// other than 8, 16, 32, -32, -64 read no data and give a black picture.
// A display scale other than the standard one (controls.displayScale(), see
// display_scale.h) maps the samples instead; its limits are found in the file
// before the rows are drawn and kept in state.scaledLow/scaledHigh. The
// display range is adjusted as always. The picture is grey unless the scale
// shows NaN in a colour that is not grey on floating-point samples, or its
// colour map is not grey: then each level (of the standard rule or of the
// scale) shows in its colour of the map (colour_map.h).
// Large images are read, scaled and counted by blocks of rows on several
// threads (rowThreadsFor), each with pread at its rows' place; the result is
// the same on any number of threads. The call returns when every row is done.
void LoadFitsImage(const std::string& path, FitsState& state, ImageDisplay& display,
                   ViewerControls& controls);

// The histogram pass over path (counts of the scaled values of the unadjusted
// display range in state.histogram), then the background and brightness
// positions from the histogram (set through controls without a scroll event).
// The positions are computed also when the file cannot be loaded, from the
// counters as they are. Under display-scale limits other than the standard
// ones the pass counts the levels of a linear picture between those limits
// (found as the render pass finds them, before the bars; NaN samples left
// out), and the positions come from autoRangePositionsOnLimits over the
// samples counted: the bars then act on top of the chosen limits as the
// histogram asks, under any stretch and inversion.
void AutoRangeFitsImage(const std::string& path, FitsState& state, ImageDisplay& display,
                        ViewerControls& controls);

struct ScrollPositions {
  int background = 0;
  int brightness = 0;
};

// The auto-range rule over counters of pixelCount pixels. The low bin is the
// first of 1..255 with more than 1% of the pixels (0 when none has), the high
// bin the last of 255..0 with more than 0.02% (256 when none has).
// background = low bin x 100 / 256. brightness = the position that makes
// AdjustDisplayRange map the high bin's level, low + (high - low) x bin / 256,
// to white: 100 x (1 - level / high), limited to -100..100; where high is not
// above 0, (256 - bin) x 100 / 256. All rounded halves to even.
ScrollPositions autoRangePositions(const std::array<std::int32_t, 256>& histogram,
                                   std::int64_t pixelCount, DisplayRange range);

// The auto-range rule over the counts of the levels between display-scale
// limits, counted samples in all: the same low and high bins, background =
// low bin x 100 / 256 and brightness = (256 - high bin) x 100 / 256, rounded
// halves to even; adjustValueLimits then moves the low bin's level to black
// and the high bin's to white (as far as whole positions allow).
ScrollPositions autoRangePositionsOnLimits(const std::array<std::int32_t, 256>& histogram,
                                           std::int64_t counted);

// low moves by (high - low) * background / 100, high scales by
// (100 - brightness) / 100, both exact quotients rounded halves to even and
// limited to the 32-bit range; high ends above low. The positions are taken
// within -100..100 (values beyond are limited to it).
DisplayRange AdjustDisplayRange(DisplayRange range, int background, int brightness);

}  // namespace vv
