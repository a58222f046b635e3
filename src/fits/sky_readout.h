// Which plate solution the position readout uses for the file shown.
#pragma once

#include <optional>

#include "fits/header_summary.h"
#include "sky/plate_solution.h"

namespace vv {

// The sky position at image pixel (px, py) [pixel; FITS convention, 1-based]
// of the file whose header was scanned last, by a solution that header holds
// itself (never one kept from an earlier file): the DSS polynomial when
// dssChosen (the dsspolynom box) and the header has its own AMDX and AMDY
// cards; otherwise its own linear solution; otherwise its own polynomial;
// nullopt when it has neither (the readout then shows no sky position).
enum class ReadoutSolution { none, linear, platePolynomial };

// Which of the header's own solutions readoutSkyAtPixel uses, by the rule above.
ReadoutSolution readoutSolution(const FitsHeaderSummary& header, bool dssChosen);

std::optional<SkyPosition> readoutSkyAtPixel(const FitsHeaderSummary& header, double px, double py,
                                             bool dssChosen);

}  // namespace vv
