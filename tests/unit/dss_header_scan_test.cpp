// The scan of a real DSS cut-out header and the two readouts on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "dss_cutout.h"
#include "support/fake_viewer_controls.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/image_display.h"
#include "sky/angle_text.h"
#include "sky/plate_solution.h"

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kArcsec = kPi / 648000;

std::string plateSolutionPath() {
  const char* dir = std::getenv("VESKAVUE_TEST_DATA");
  if (!dir) throw std::runtime_error("VESKAVUE_TEST_DATA is not set (run through ctest)");
  return std::string(dir) + "/poss1-xe198-plate-solution.hdr";
}

double separation(SkyPosition a, SkyPosition b) {
  const double c =
      std::sin(a.dec) * std::sin(b.dec) + std::cos(a.dec) * std::cos(b.dec) * std::cos(a.ra - b.ra);
  const double s = std::hypot(std::cos(b.dec) * std::sin(a.ra - b.ra),
                              std::cos(a.dec) * std::sin(b.dec) -
                                  std::sin(a.dec) * std::cos(b.dec) * std::cos(a.ra - b.ra));
  return std::atan2(s, c);
}

class DssCutOut : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = dir.write("xe198.fits", test::dssCutOutHeader(plateSolutionPath()));
    auto reader = FitsReader::open(path);
    ASSERT_TRUE(reader);
    const auto result = ScanFitsHeader(*reader, state, test::FakeViewerControls());
    ASSERT_TRUE(result);
    dataStart = result->dataStart;
  }

  test::TempDir dir;
  FitsState state;
  std::uint64_t dataStart = 0;
};

TEST_F(DssCutOut, PlateModelAsTheHeaderHasIt) {
  const DssPlateModel& p = state.header.plate;
  struct Case {
    const char* name;
    double got, expected, tolerance;
  };
  const Case cases[] = {
      {"AMDX1", p.amdx[0], 6.7240987715710E+01, 0},
      {"AMDX2", p.amdx[1], 3.6605616579680E-01, 0},
      {"AMDX3", p.amdx[2], -1.3732674154580E+02, 0},
      {"AMDX8", p.amdx[7], 1.8223387505210E-06, 0},
      {"AMDX11", p.amdx[10], -6.6734677147540E-08, 0},
      {"AMDX13", p.amdx[12], 0, 0},
      {"AMDY1", p.amdy[0], 6.7250690753980E+01, 0},
      {"AMDY3", p.amdy[2], -3.1235334956310E+02, 0},
      {"AMDY5", p.amdy[4], 2.4433823111370E-08, 0},
      {"AMDY10", p.amdy[9], 2.0894436743940E-06, 0},
      {"AMDY11", p.amdy[10], -2.4710339600070E-08, 0},
      {"PPO3", p.ppo3, 1.7747471555000E+05, 0},
      {"PPO6", p.ppo6, 1.7747471555000E+05, 0},
      {"CNPIX1", double(p.cnpix1), 2686, 0},
      {"CNPIX2", double(p.cnpix2), 4893, 0},
      {"XPIXELSZ", p.xPixelSize, 2.5284450000000E+01, 0},
      {"YPIXELSZ", p.yPixelSize, 2.5284450000000E+01, 0},
      {"plate centre RA", p.plateCentreRa, (3 + 9.0 / 60 + 32.78021 / 3600) * kPi / 12, 1e-15},
      {"plate centre Dec", p.plateCentreDec, (42 + 33.0 / 60 + 31.74332 / 3600) * kPi / 180, 1e-15},
      {"plate Dec sign", state.header.plateDecSign, 1, 0},
      {"equinox", state.header.equinox, 2000, 0},
      {"exposure", state.header.exposure, 45, 0},
      {"bandpass", state.header.bandpass, 8, 0},
      {"subsample", double(state.header.subsample), 1, 0},
      {"naxis1", double(state.header.naxis1), 352, 0},
      {"crval1", state.header.linear.crval1, test::kCutOutCentreRa * kPi / 180, 1e-16},
      {"crpix2", state.header.linear.crpix2, 176.5, 0},
      {"north angle", state.header.northAngle, 2.028 * kPi / 180, 1e-16},
      {"data start", double(dataStart), 2880 * 3, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.name;

  EXPECT_EQ(state.header.telescope, "Palomar 48-inch Schmidt");
  EXPECT_EQ(state.header.plateLabel, "E1618             ");
  EXPECT_EQ(state.header.plateId, "07WS              ");
  EXPECT_EQ(state.header.dateObs, "20/12/57          ");
  EXPECT_EQ(state.header.ut, "05:36:00.00       ");
}

// The reference position published with the plate: plate-scan pixel
// (2862.03, 5069.55), that is image pixel (176.53, 177.05) of this cut-out.
TEST_F(DssCutOut, PolynomialGivesThePublishedPosition) {
  const FitsHeaderSummary& h = state.header;
  const SkyPosition s = skyAtPixel(h.linear, h.plate, h.subsample, 176.53, 177.05, true);
  EXPECT_EQ(raToSecondsText(s.ra, ':'), " 3: 19  48.17");
  EXPECT_EQ(decToSecondsText(s.dec, 'd'), "+41d 30  42.1");
}

TEST_F(DssCutOut, LinearAndPolynomialAgreeNearTheCentre) {
  const FitsHeaderSummary& h = state.header;
  double worst = 0;
  for (double dx = -40; dx <= 40; dx += 10)
    for (double dy = -40; dy <= 40; dy += 10) {
      const double px = 176.5 + dx, py = 176.5 + dy;
      const SkyPosition dss = skyAtPixel(h.linear, h.plate, h.subsample, px, py, true);
      const SkyPosition lin = skyAtPixel(h.linear, h.plate, h.subsample, px, py, false);
      const double apart = separation(dss, lin) / kArcsec;
      worst = std::max(worst, apart);
      EXPECT_LT(apart, 1.0) << "pixel " << px << " " << py;
    }
  // The fit is not an identity: the two solutions do differ a little.
  EXPECT_GT(worst, 0.001);
}

}  // namespace
}  // namespace vv
