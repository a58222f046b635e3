// The published plate solution of the POSS-I plate XE198 (the values the demo
// survey is made from) as the core's plate model, about the cut-out at plate
// pixel (2686, 4893) that the test headers describe.
#pragma once

#include <numbers>

#include "../../tools/survey/xe198_solution.h"
#include "sky/plate_solution.h"

namespace vv::testing {

inline DssPlateModel xe198Plate() {
  constexpr double pi = std::numbers::pi;
  DssPlateModel m;
  m.amdx = survey::kXe198Amdx;
  m.amdy = survey::kXe198Amdy;
  m.ppo3 = survey::kXe198Ppo3;
  m.ppo6 = survey::kXe198Ppo6;
  m.xPixelSize = m.yPixelSize = survey::kXe198PixelSize;
  m.cnpix1 = 2686;
  m.cnpix2 = 4893;
  m.plateCentreRa = (3 + 9 / 60.0 + 32.780210 / 3600) * pi / 12;
  m.plateCentreDec = (42 + 33 / 60.0 + 31.74332 / 3600) * pi / 180;
  return m;
}

}  // namespace vv::testing
