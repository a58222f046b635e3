// Grey rendering and the automatic range.
#pragma once

#include <string>

#include "fits/header_summary.h"

namespace vv {

class ImageDisplay;
class ViewerControls;

// The render pass: caption, scan, size limit, picture of naxis1 x naxis2
// through the adjusted display range, north arrow, command states, repaint.
void LoadFitsImage(const std::string& path, FitsState& state, ImageDisplay& display,
                   ViewerControls& controls);

// The histogram pass over path, then the background and brightness positions
// from the histogram (set through controls without a scroll event).
void AutoRangeFitsImage(const std::string& path, FitsState& state, ImageDisplay& display,
                        ViewerControls& controls);

// low moves by (high - low) * background / 100, high scales by
// (100 - brightness) / 100, both rounded halves to even; high ends above low.
DisplayRange AdjustDisplayRange(DisplayRange range, int background, int brightness);

}  // namespace vv
