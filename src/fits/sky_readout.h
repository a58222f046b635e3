// Which plate solution the position readout uses for the file shown.
#pragma once

#include <optional>
#include <string>

#include "fits/header_summary.h"
#include "sky/plate_solution.h"

namespace vv {

// The sky position at image pixel (px, py) [pixel; FITS convention, 1-based]
// of the file whose header was scanned last, by a solution that header holds
// itself (never one kept from an earlier file): the DSS polynomial when
// dssChosen (the dsspolynom box) and the header has its own AMDX and AMDY
// cards; otherwise, for a header whose world coordinates go beyond the
// linear solution, WCSLIB's reading of them (none when it gave none: the
// linear solution is no guess for such a header); otherwise its own linear
// solution; otherwise its own polynomial; nullopt when it has neither (the
// readout then shows no sky position). A world solution may have no position
// at a pixel outside its projection: nullopt there too.
enum class ReadoutSolution { none, linear, platePolynomial, world };

// Which of the header's own solutions readoutSkyAtPixel uses, by the rule above.
ReadoutSolution readoutSolution(const FitsHeaderSummary& header, bool dssChosen);

// How the status line and `veskavue-cli header` name it: "linear WCS",
// "DSS plate polynomial", "WCSLIB " and the projection code ("WCSLIB ZPN",
// "WCSLIB TAN-SIP"), or "no plate solution", after a colon the reason a world
// description gave none ("no plate solution: no celestial axes").
std::string readoutSolutionName(const FitsHeaderSummary& header, bool dssChosen);

std::optional<SkyPosition> readoutSkyAtPixel(const FitsHeaderSummary& header, double px, double py,
                                             bool dssChosen);

}  // namespace vv
