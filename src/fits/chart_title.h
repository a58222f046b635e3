// The title block of a finder chart: what a printed field needs to be found
// again, from the header summary and the overlay of the picture.
#pragma once

#include <string>
#include <vector>

#include "fits/header_summary.h"
#include "sky/overlay.h"

namespace vv {

// The five lines under the chart's name, UTF-8:
//   "Position 0: 42.7  +41: 16   (0: 42  44.30  +41d 16  09.0)"  both angle text forms
//   "Survey VESKAVUE demo survey   Plate P003 (D1003)   Date 1955-10-12"
//   "Field 20.0′ × 20.0′   Scale 1.70″/pixel"
//   "North 2.0° clockwise from up, east 90° anticlockwise from it"
//        (a mirrored sky: "east 90° clockwise from it (mirrored)")
//   "Grid 5′ in declination, 30 s in right ascension   Solution DSS plate polynomial"
//        ("linear WCS"; for a header beyond the linear solution as the readout
//        names it: "WCSLIB SIN", "WCSLIB TAN-SIP")
// position is the marked target. The survey is ORIGIN (else TELESCOP, else
// surveyCard, the file's SURVEY card, which the header summary does not keep),
// the date DATE-OBS with UT when the header has one; what the header lacks
// reads "unknown". North is the overlay's compass.
std::vector<std::string> chartTitleLines(const FitsHeaderSummary& header, const Overlay& overlay,
                                         const SkyPosition& position, bool polynomial,
                                         const std::string& surveyCard);

// The grid step as the title names it: "5′", "30″", "1°"; "30 s", "2 min", "2 h".
std::string declinationStepText(double step);     // [rad]
std::string rightAscensionStepText(double step);  // [rad], 2 pi = 24 h

}  // namespace vv
