#include "fits/sky_readout.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

// A header summary that holds both solutions, at different places: the
// readout's choice shows in the right ascension it gives.
FitsHeaderSummary bothSolutions() {
  FitsHeaderSummary h;
  h.subsample = 1;
  h.linear.crval1 = 1.0;
  h.linear.crpix1 = h.linear.crpix2 = 1;
  h.linear.cd = {-1e-4, 0, 0, 1e-4};
  h.plate.amdx[0] = h.plate.amdy[0] = 67.0;
  h.plate.plateCentreRa = 2.0;
  h.plate.xPixelSize = h.plate.yPixelSize = 25;
  return h;
}

TEST(ReadoutSkyAtPixel, OnlyTheHeadersOwnSolutions) {
  struct Case {
    const char* name;
    bool ownPlate, ownLinear, dssChosen;
    double ra;  // [rad] near crval1 (1) or the plate centre (2); 0: no position
  };
  const Case cases[] = {
      {"DSS chosen and held", true, true, true, 2},
      {"linear chosen", true, true, false, 1},
      {"DSS chosen, none of its own: linear", false, true, true, 1},
      {"linear chosen, none of its own: DSS", true, false, false, 2},
      {"neither: no sky position", false, false, true, 0},
      {"neither, linear chosen", false, false, false, 0},
  };
  for (const Case& c : cases) {
    FitsHeaderSummary h = bothSolutions();
    h.ownPlateSolution = c.ownPlate;
    h.ownLinearSolution = c.ownLinear;
    const std::optional<SkyPosition> s = readoutSkyAtPixel(h, 1, 1, c.dssChosen);
    if (c.ra == 0) {
      EXPECT_FALSE(s) << c.name;
      continue;
    }
    ASSERT_TRUE(s) << c.name;
    EXPECT_NEAR(s->ra, c.ra, 0.01) << c.name;
  }
}

}  // namespace
}  // namespace vv
