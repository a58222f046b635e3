// The colour bar of a picture: which physical value each grey level of the
// last render stands for, under the standard rule (the adjusted display
// range of stored values, BSCALE and BZERO of the file) or under a display
// scale's limits, stretch and inversion (fits/display_scale.h). No Qt.
#pragma once

#include <string>
#include <vector>

#include "fits/display_scale.h"
#include "fits/header_summary.h"

namespace vv {

// The physical value that grey level `level` (0..255, fractions allowed)
// of the picture rendered last by state under scale stands for: the value
// whose sample the render maps to that level. physical: the file's BSCALE
// and BZERO (the standard rule maps stored values).
double physicalAtLevel(const FitsState& state, const DisplayScale& scale,
                       const PhysicalScaling& physical, double level);

struct ColourBarLabel {
  int level = 0;     // grey level 0..255 under the label
  std::string text;  // the physical value, 4 significant digits (locale-free)
};

// Labels at levels 0, 64, 128, 192 and 255.
std::vector<ColourBarLabel> colourBarLabels(const FitsState& state, const DisplayScale& scale,
                                            const PhysicalScaling& physical);

}  // namespace vv
