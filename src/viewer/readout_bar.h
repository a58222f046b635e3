// The image window's readout bar: what lies under the pointer (or under the
// fixed cross-hair), readable at any window size. The sky position is the
// readout's (pointer_readout.h) turned into the other frames by the world
// solution's frame code (sky/world_solution.h, ERFA).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fits/header_summary.h"
#include "viewer/pointer_readout.h"
#include "viewer/status_line.h"

namespace vv {

// The bar's lines:
//   "x <px>  y <py>  value <v>"                 v as physicalValueText; "value -"
//                                               without a sample (outside the
//                                               image, no readable file)
//   "J2000 <ra> <dec>  <ra deg> <dec deg>"      the caption's forms, then degrees
//   "Gal <l> <b>  Ecl <lambda> <beta>"          degrees, 6 decimals; ecliptic of
//                                               J2000 (IAU 2006)
//   "B1950 <ra> <dec>"                          FK4, epoch B1950, caption forms
// Without a sky position the last three are one line: the solution's state
// ("no plate solution").
std::vector<std::string> readoutBarLines(const FitsHeaderSummary& header,
                                         const PointerReadout& readout, bool dssChosen,
                                         const std::optional<StoredSample>& sample);

}  // namespace vv
