#include "fits/sky_readout.h"

namespace vv {

std::optional<SkyPosition> readoutSkyAtPixel(const FitsHeaderSummary& header, double px, double py,
                                             bool dssChosen) {
  const bool polynomial = header.ownPlateSolution && (dssChosen || !header.ownLinearSolution);
  if (!polynomial && !header.ownLinearSolution) return std::nullopt;
  return skyAtPixel(header.linear, header.plate, header.subsample, px, py, polynomial);
}

}  // namespace vv
