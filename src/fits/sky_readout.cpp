#include "fits/sky_readout.h"

namespace vv {

ReadoutSolution readoutSolution(const FitsHeaderSummary& header, bool dssChosen) {
  const bool otherSolution =
      header.beyondLinear ? header.world != nullptr : header.ownLinearSolution;
  if (header.ownPlateSolution && (dssChosen || !otherSolution))
    return ReadoutSolution::platePolynomial;
  if (header.beyondLinear) return header.world ? ReadoutSolution::world : ReadoutSolution::none;
  return header.ownLinearSolution ? ReadoutSolution::linear : ReadoutSolution::none;
}

std::string readoutSolutionName(const FitsHeaderSummary& header, bool dssChosen) {
  switch (readoutSolution(header, dssChosen)) {
    case ReadoutSolution::platePolynomial:
      return "DSS plate polynomial";
    case ReadoutSolution::linear:
      return "linear WCS";
    case ReadoutSolution::world:
      return "WCSLIB " + header.world->projection();
    case ReadoutSolution::none:
      break;
  }
  if (header.beyondLinear && !header.worldRefusal.empty())
    return "no plate solution: " + header.worldRefusal;
  return "no plate solution";
}

std::optional<SkyPosition> readoutSkyAtPixel(const FitsHeaderSummary& header, double px, double py,
                                             bool dssChosen) {
  const ReadoutSolution solution = readoutSolution(header, dssChosen);
  if (solution == ReadoutSolution::none) return std::nullopt;
  if (solution == ReadoutSolution::world) return header.world->pixelToSky(px, py);
  return skyAtPixel(header.linear, header.plate, header.subsample, px, py,
                    solution == ReadoutSolution::platePolynomial);
}

}  // namespace vv
