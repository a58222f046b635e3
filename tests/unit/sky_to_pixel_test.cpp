#include "sky/sky_to_pixel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/xe198_plate.h"

namespace vv {
namespace {

using vv::testing::xe198Plate;

constexpr double kPi = std::numbers::pi;

double degToRad(double d) { return d * kPi / 180; }

LinearSolution linear(double ra0Deg, double dec0Deg, CdMatrix cd) {
  LinearSolution l;
  l.crval1 = degToRad(ra0Deg);
  l.crval2 = degToRad(dec0Deg);
  l.crpix1 = 300.5;
  l.crpix2 = 200.5;
  l.cd = cd;
  return l;
}

// pixel -> sky -> pixel over a grid, and beyond the picture, for rotated,
// mirrored and pole-centred linear solutions: the closed form is exact.
TEST(WcsSkyToPixel, InvertsTheLinearSolution) {
  struct Case {
    const char* name;
    double ra0, dec0;
    CdMatrix cd;
  };
  const double s = 1.0 / 3600;
  const Case cases[] = {
      {"north up, east left", 10.68, 41.27, {-s, 0, 0, s}},
      {"rotated 30 degrees", 200, -30, {-s * 0.866, s * 0.5, s * 0.5, s * 0.866}},
      {"mirrored", 80, 5, {s, 0, 0, s}},
      {"axes swapped", 150, 60, {0, -2 * s, -2 * s, 0}},
      {"at the north pole", 0, 90, {-s, 0, 0, s}},
      {"at the south pole", 123, -90, {-s, 0, 0, s}},
      {"near 0h", 0.01, 20, {-10 * s, 0, 0, 10 * s}},
  };
  for (const Case& c : cases) {
    const LinearSolution l = linear(c.ra0, c.dec0, c.cd);
    for (double px = -500; px <= 1100; px += 97) {
      for (double py = -400; py <= 900; py += 89) {
        const auto p = wcsSkyToPixel(l, wcsPixelToSky(l, px, py));
        ASSERT_TRUE(p) << c.name << " at " << px << "," << py;
        EXPECT_NEAR(p->x, px, 1e-6) << c.name << " at " << px << "," << py;
        EXPECT_NEAR(p->y, py, 1e-6) << c.name << " at " << px << "," << py;
      }
    }
  }
}

TEST(WcsSkyToPixel, NoPixelForTheFarHemisphereOrASingularMatrix) {
  const LinearSolution l = linear(10, 20, {-1e-3, 0, 0, 1e-3});
  EXPECT_FALSE(wcsSkyToPixel(l, {degToRad(105), 0}));              // beyond 90 degrees
  EXPECT_FALSE(wcsSkyToPixel(l, {degToRad(190), degToRad(-20)}));  // opposite
  EXPECT_TRUE(wcsSkyToPixel(l, {degToRad(80), degToRad(20)}));
  EXPECT_FALSE(
      wcsSkyToPixel(linear(10, 20, {1e-3, 2e-3, 0.5e-3, 1e-3}), {degToRad(10), degToRad(20)}));
  EXPECT_FALSE(wcsSkyToPixel(linear(10, 20, {}), {degToRad(10), degToRad(20)}));
}

// The Newton iteration stops at 0.001 pixel: the position found reads back as
// the position asked for within that.
TEST(DssSkyToPixel, InvertsThePolynomialToAThousandthOfAPixel) {
  const DssPlateModel m = xe198Plate();
  for (double x = -2000; x <= 3000; x += 250) {
    for (double y = -3000; y <= 2000; y += 250) {
      const auto p = dssSkyToPixel(m, dssPixelToSky(m, x, y));
      ASSERT_TRUE(p) << x << "," << y;
      EXPECT_NEAR(p->x, x, 1e-3) << x << "," << y;
      EXPECT_NEAR(p->y, y, 1e-3) << x << "," << y;
    }
  }
  EXPECT_FALSE(dssSkyToPixel(m, {m.plateCentreRa + kPi, -m.plateCentreDec}));
  DssPlateModel unscanned = m;
  unscanned.xPixelSize = 0;
  EXPECT_FALSE(dssSkyToPixel(unscanned, {m.plateCentreRa, m.plateCentreDec}));
}

// The image solution inverts the readout of either kind, subsampling included.
TEST(ImageSolution, SkyToPixelInvertsTheReadout) {
  struct Case {
    const char* name;
    bool polynomial;
    int subsample;
  };
  const Case cases[] = {
      {"linear", false, 1}, {"polynomial", true, 1}, {"polynomial, S=3", true, 3}};
  for (const Case& c : cases) {
    ImageSolution s{linear(49.95, 41.51, {-4.72e-4, 0, 0, 4.72e-4}), xe198Plate(), c.subsample,
                    c.polynomial};
    for (double px = 1; px <= 400; px += 57) {
      for (double py = 1; py <= 400; py += 61) {
        const auto p = s.skyToPixel(s.pixelToSky(px, py));
        ASSERT_TRUE(p) << c.name;
        EXPECT_NEAR(p->x, px, 1e-3 / c.subsample) << c.name << " at " << px << "," << py;
        EXPECT_NEAR(p->y, py, 1e-3 / c.subsample) << c.name << " at " << px << "," << py;
      }
    }
  }
  ImageSolution none{linear(0, 0, {}), xe198Plate(), 0, true};
  EXPECT_FALSE(none.skyToPixel({0.8, 0.7}));
}

TEST(SkyToStandardCoordinates, TangentPointAndDirections) {
  const SkyPosition about{1.0, 0.5};
  const auto zero = skyToStandardCoordinates(about, about);
  ASSERT_TRUE(zero);
  EXPECT_EQ((*zero)[0], 0);
  EXPECT_NEAR((*zero)[1], 0, 1e-16);
  const auto north = skyToStandardCoordinates(about, {1.0, 0.5 + 1e-3});
  EXPECT_NEAR((*north)[1], std::tan(1e-3), 1e-12);
  const auto east = skyToStandardCoordinates(about, {1.0 + 1e-3, 0.5});
  EXPECT_GT((*east)[0], 0);
  EXPECT_FALSE(skyToStandardCoordinates(about, {1.0 + kPi, -0.5}));
  EXPECT_NEAR(angularDistance(about, {1.0, 0.5 + 1e-9}), 1e-9, 1e-16);
}

}  // namespace
}  // namespace vv
