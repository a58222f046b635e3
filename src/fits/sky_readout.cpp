#include "fits/sky_readout.h"

namespace vv {

ReadoutSolution readoutSolution(const FitsHeaderSummary& header, bool dssChosen) {
  if (header.ownPlateSolution && (dssChosen || !header.ownLinearSolution))
    return ReadoutSolution::platePolynomial;
  return header.ownLinearSolution ? ReadoutSolution::linear : ReadoutSolution::none;
}

std::optional<SkyPosition> readoutSkyAtPixel(const FitsHeaderSummary& header, double px, double py,
                                             bool dssChosen) {
  const ReadoutSolution solution = readoutSolution(header, dssChosen);
  if (solution == ReadoutSolution::none) return std::nullopt;
  return skyAtPixel(header.linear, header.plate, header.subsample, px, py,
                    solution == ReadoutSolution::platePolynomial);
}

}  // namespace vv
