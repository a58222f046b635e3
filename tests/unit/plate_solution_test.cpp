#include "sky/plate_solution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "sky/angle_text.h"
#include "support/xe198_plate.h"

namespace vv {
namespace {

using vv::testing::xe198Plate;

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
constexpr double kArcsec = kPi / (180 * 3600);

double degToRad(double d) { return d * kPi / 180; }
double hmsToRad(double h, double m, double s) { return (h + m / 60 + s / 3600) * kPi / 12; }
double dmsToRad(double d, double m, double s) { return (d + m / 60 + s / 3600) * kPi / 180; }

// Independent reference: the point (xi, eta) [rad] of the plane tangent at
// (ra0, dec0) as a 3-vector, back to spherical coordinates with std::atan2.
SkyPosition fromTangentPlane(double ra0, double dec0, double xi, double eta) {
  const double c[3] = {std::cos(dec0) * std::cos(ra0), std::cos(dec0) * std::sin(ra0),
                       std::sin(dec0)};
  const double east[3] = {-std::sin(ra0), std::cos(ra0), 0};
  const double north[3] = {-std::sin(dec0) * std::cos(ra0), -std::sin(dec0) * std::sin(ra0),
                           std::cos(dec0)};
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = c[i] + xi * east[i] + eta * north[i];
  double ra = std::atan2(p[1], p[0]);
  if (ra < 0) ra += kTwoPi;
  return {ra, std::atan2(p[2], std::hypot(p[0], p[1]))};
}

// Great-circle separation [rad].
double separation(SkyPosition a, SkyPosition b) {
  const double s = std::sin((a.dec - b.dec) / 2);
  const double t = std::sin((a.ra - b.ra) / 2);
  return 2 * std::asin(std::sqrt(s * s + std::cos(a.dec) * std::cos(b.dec) * t * t));
}

// One arc second per pixel, right ascension growing to the left, north up.
LinearSolution field(double ra0Deg, double dec0Deg) {
  LinearSolution l;
  l.crval1 = degToRad(ra0Deg);
  l.crval2 = degToRad(dec0Deg);
  l.crpix1 = 512.5;
  l.crpix2 = 512.5;
  l.cd = {-1.0 / 3600, 0, 0, 1.0 / 3600};
  return l;
}

// ------------------------------------------------------------ linear solution

TEST(WcsPixelToSky, ReferencePixelGivesTheReferencePosition) {
  struct Case {
    const char* name;
    double ra0Deg, dec0Deg;
  };
  const Case cases[] = {
      {"equator", 10, 0},       {"north", 49.95, 41.5},          {"south", 300, -63.2},
      {"near pole", 123, 89.9}, {"zero right ascension", 0, 20}, {"near 360", 359.99, -5},
  };
  for (const Case& c : cases) {
    const LinearSolution l = field(c.ra0Deg, c.dec0Deg);
    const SkyPosition p = wcsPixelToSky(l, l.crpix1, l.crpix2);
    EXPECT_EQ(p.ra, l.crval1) << c.name;
    EXPECT_NEAR(p.dec, l.crval2, 1e-15) << c.name;
  }
}

// Over the whole field, and at Dec +89.9 also past the pole, which lies 360
// pixels above the centre there.
TEST(WcsPixelToSky, AgreesWithTheVectorFormEverywhereInTheField) {
  struct Case {
    const char* name;
    double ra0Deg, dec0Deg;
    CdMatrix cd;
  };
  const Case cases[] = {
      {"moderate north", 49.95, 41.5, {-1.0 / 3600, 0, 0, 1.0 / 3600}},
      {"south, rotated", 210, -45, {-7e-4, 1.2e-4, 1.2e-4, 7e-4}},
      {"field over the north pole", 30, 89.9, {-1.0 / 3600, 0, 0, 1.0 / 3600}},
      {"field over the south pole", 200, -89.9, {-1.0 / 3600, 0, 0, 1.0 / 3600}},
      {"mirrored", 100, 10, {2.0 / 3600, 0, 0, 2.0 / 3600}},
  };
  for (const Case& c : cases) {
    LinearSolution l = field(c.ra0Deg, c.dec0Deg);
    l.cd = c.cd;
    for (double px = 1; px <= 1024; px += 31) {
      for (double py = 1; py <= 1024; py += 29) {
        const double dx = px - l.crpix1, dy = py - l.crpix2;
        const double xi = degToRad(dx * c.cd.cd1_1 + dy * c.cd.cd1_2);
        const double eta = degToRad(dx * c.cd.cd2_1 + dy * c.cd.cd2_2);
        const SkyPosition want = fromTangentPlane(l.crval1, l.crval2, xi, eta);
        const SkyPosition got = wcsPixelToSky(l, px, py);
        ASSERT_LT(separation(got, want), 1e-6 * kArcsec) << c.name << " at " << px << "," << py;
        ASSERT_GE(got.ra, 0) << c.name;
        ASSERT_LT(got.ra, kTwoPi) << c.name;
      }
    }
  }
}

TEST(WcsPixelToSky, PointsBeyondThePoleAreOnTheFarSide) {
  const LinearSolution l = field(30, 89.9);  // the pole is 360 pixels up
  const double py = l.crpix2 + 720;          // 0.1 degree beyond it
  const SkyPosition p = wcsPixelToSky(l, l.crpix1, py);
  // Over the pole the meridian continues 12 h away, again at Dec +89.9.
  EXPECT_NEAR(p.ra, l.crval1 + kPi, 1e-12);
  EXPECT_NEAR(p.dec, degToRad(89.9), 1e-7);

  // The one-argument arc tangent of xi / G would put it on the near side.
  const double eta = degToRad(720.0 / 3600);
  const double g = std::cos(l.crval2) - std::sin(l.crval2) * eta;
  ASSERT_LT(g, 0);
  const double oneArgument = std::atan(0.0 / g) + l.crval1;
  EXPECT_NEAR(std::fabs(p.ra - oneArgument), kPi, 1e-12);

  // Below the pole both forms agree.
  const SkyPosition below = wcsPixelToSky(l, l.crpix1 + 100, l.crpix2 + 200);
  const double xiB = degToRad(-100.0 / 3600), etaB = degToRad(200.0 / 3600);
  const double gB = std::cos(l.crval2) - std::sin(l.crval2) * etaB;
  ASSERT_GT(gB, 0);
  const double oneArgumentBelow = std::atan(xiB / gB) + l.crval1;
  EXPECT_NEAR(below.ra, oneArgumentBelow < 0 ? oneArgumentBelow + kTwoPi : oneArgumentBelow, 1e-12);
}

TEST(WcsPixelToSky, RightAscensionIsKeptInZeroToTwoPi) {
  struct Case {
    const char* name;
    double ra0;
    double dxPixels;  // right ascension decreases to the right
    double low, high;
  };
  const Case cases[] = {
      {"just above 0h, to the west", 0.001, 1000, kTwoPi - 0.01, kTwoPi},
      {"just below 24h, to the east", kTwoPi - 0.001, -1000, 0, 0.01},
      {"reference beyond 360 degrees", kTwoPi + 0.5, 0, 0.5 - 1e-12, 0.5 + 1e-12},
      {"negative reference", -0.5, 0, kTwoPi - 0.5 - 1e-12, kTwoPi - 0.5 + 1e-12},
  };
  for (const Case& c : cases) {
    LinearSolution l = field(0, 10);
    l.crval1 = c.ra0;
    const SkyPosition p = wcsPixelToSky(l, l.crpix1 + c.dxPixels, l.crpix2);
    EXPECT_GE(p.ra, c.low) << c.name;
    EXPECT_LT(p.ra, c.high) << c.name;
  }
}

TEST(WcsPixelToSky, EmptySolutionGivesZeroEverywhere) {
  const LinearSolution empty;
  for (double px : {1.0, 50.0, 1000.0}) {
    const SkyPosition p = wcsPixelToSky(empty, px, 2 * px);
    EXPECT_EQ(p.ra, 0) << px;
    EXPECT_EQ(p.dec, 0) << px;
  }
}

// Where G and xi are both 0 the ray points at the pole (H = 0).
TEST(WcsPixelToSky, RayThroughThePoleGivesPlusNinety) {
  LinearSolution l = field(45, 89.9);
  const double sinDec0 = std::sin(l.crval2), cosDec0 = std::cos(l.crval2);
  // Nudge the scale until G = cos(dec0) - sin(dec0) * eta is exactly 0 at dy = 1.
  double cd22 = cosDec0 / sinDec0 * 180 / kPi;
  bool found = false;
  for (int i = 0; i < 2000 && !found; ++i) {
    const double eta = (1 * cd22) * kPi / 180;
    if (cosDec0 - sinDec0 * eta == 0) {
      found = true;
      break;
    }
    cd22 = std::nextafter(cd22, cosDec0 - sinDec0 * eta > 0 ? 1.0 : 0.0);
  }
  ASSERT_TRUE(found);
  l.cd = {-1.0 / 3600, 0, 0, cd22};
  const SkyPosition p = wcsPixelToSky(l, l.crpix1, l.crpix2 + 1);
  EXPECT_EQ(p.dec, kPi / 2);
  EXPECT_TRUE(std::isfinite(p.ra));
}

// ---------------------------------------------------------- polynomial model

TEST(DssPixelToSky, RealPlateReadsBackThePublishedPosition) {
  const DssPlateModel m = xe198Plate();
  // Plate-scan pixel (2862.03, 5069.55); X = cnpix1 + x - 0.5.
  const double x = 2862.03 - m.cnpix1 + 0.5;
  const double y = 5069.55 - m.cnpix2 + 0.5;
  const SkyPosition p = dssPixelToSky(m, x, y);
  const SkyPosition want = {hmsToRad(3, 19, 48.17), dmsToRad(41, 30, 42.1)};
  EXPECT_LT(std::fabs(p.ra - want.ra) * std::cos(want.dec), 0.05 * kArcsec)
      << raToSecondsText(p.ra, ':');
  EXPECT_LT(std::fabs(p.dec - want.dec), 0.05 * kArcsec) << decToSecondsText(p.dec, 'd');
  // And as the caption shows it.
  EXPECT_EQ(raToSecondsText(p.ra, ':'), " 3: 19  48.17");
  EXPECT_EQ(decToSecondsText(p.dec, 'd'), "+41d 30  42.1");
}

// A plate model with only the linear terms: xi'' = A1 u, eta'' = B1 v, so the
// standard coordinates are known and the deprojection can be checked alone.
TEST(DssPixelToSky, DeprojectionAgreesWithTheVectorForm) {
  struct Case {
    const char* name;
    double raDeg, decDeg;
  };
  const Case cases[] = {
      {"north", 47.4, 42.6}, {"south", 210, -30}, {"equator", 120, 0}, {"near pole", 10, 88}};
  for (const Case& c : cases) {
    DssPlateModel m;
    m.amdx[0] = 67.2;
    m.amdy[0] = 67.2;
    m.xPixelSize = m.yPixelSize = 25;
    m.ppo3 = m.ppo6 = 175000;
    m.plateCentreRa = degToRad(c.raDeg);
    m.plateCentreDec = degToRad(c.decDeg);
    for (double x = 1; x <= 14000; x += 997) {
      for (double y = 1; y <= 14000; y += 1009) {
        const double u = (175000 - (x - 0.5) * 25) / 1000;
        const double v = ((y - 0.5) * 25 - 175000) / 1000;
        const SkyPosition want = fromTangentPlane(m.plateCentreRa, m.plateCentreDec,
                                                  67.2 * u * kArcsec, 67.2 * v * kArcsec);
        const SkyPosition got = dssPixelToSky(m, x, y);
        ASSERT_LT(separation(got, want), 1e-6 * kArcsec) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(DssPixelToSky, RightAscensionIsKeptInZeroToTwoPi) {
  struct Case {
    const char* name;
    double centreRa;
    double x;  // plate-scan x grows towards smaller right ascension
    double low, high;
  };
  const Case cases[] = {
      {"centre just above 0h, far west edge", 0.01, 14000 - 2686, kTwoPi - 0.2, kTwoPi},
      {"centre just below 24h, far east edge", kTwoPi - 0.01, 1 - 2686, 0, 0.2},
  };
  for (const Case& c : cases) {
    DssPlateModel m = xe198Plate();
    m.plateCentreRa = c.centreRa;
    const SkyPosition p = dssPixelToSky(m, c.x, 7000 - m.cnpix2);
    EXPECT_GE(p.ra, c.low) << c.name;
    EXPECT_LT(p.ra, c.high) << c.name;
  }
}

TEST(DssPixelToSky, EmptyModelGivesZero) {
  const DssPlateModel empty;
  for (double x : {0.0, 1.0, 300.5}) {
    const SkyPosition p = dssPixelToSky(empty, x, x);
    EXPECT_EQ(p.ra, 0) << x;
    EXPECT_EQ(p.dec, 0) << x;
  }
}

// 1 - eta t = 0: the quotient form would divide by zero.
TEST(DssPixelToSky, ZeroDenominatorGivesTheLimitPosition) {
  DssPlateModel m;
  m.plateCentreRa = 1;
  m.plateCentreDec = degToRad(60);
  const double t = std::sin(m.plateCentreDec) / std::cos(m.plateCentreDec);
  // Only the constant terms: xi'' = A3, eta'' = B3. Nudge B3 until eta t = 1.
  double b3 = 206264.80624709636 / t;
  bool found = false;
  for (int i = 0; i < 2000; ++i) {
    const double eta = b3 / 206264.80624709636;
    if (1 - eta * t == 0) {
      found = true;
      break;
    }
    b3 = std::nextafter(b3, 1 - eta * t > 0 ? 1e9 : 0.0);
  }
  ASSERT_TRUE(found);
  m.amdy[2] = b3;
  m.amdx[2] = 1000;  // 1000 arcsec east
  const SkyPosition p = dssPixelToSky(m, 1, 1);
  const SkyPosition want = fromTangentPlane(m.plateCentreRa, m.plateCentreDec,
                                            1000 / 206264.80624709636, b3 / 206264.80624709636);
  EXPECT_LT(separation(p, want), 1e-6 * kArcsec);

  m.amdx[2] = 0;  // and on the meridian, the pole itself
  EXPECT_EQ(dssPixelToSky(m, 1, 1).dec, kPi / 2);
}

// ------------------------------------------------------------------ dispatch

TEST(SkyAtPixel, PolynomialMapsImagePixelsOntoScanPixels) {
  struct Case {
    const char* name;
    int subsample;
    double px, py;  // image pixel
    double x, y;    // plate-scan pixel from the cut-out's corner
  };
  const Case cases[] = {
      {"no subsampling", 1, 10, 20, 10, 20},
      {"pixel 1 of subsample 2 is scan 1.5", 2, 1, 1, 1.5, 1.5},
      {"pixel 2 of subsample 3 is scan 5", 3, 2, 2, 5, 5},
      {"fractional position", 4, 1.25, 0.5, 3.5, 0.5},
  };
  const DssPlateModel m = xe198Plate();
  const LinearSolution unused = field(0, 0);
  for (const Case& c : cases) {
    const SkyPosition got = skyAtPixel(unused, m, c.subsample, c.px, c.py, true);
    const SkyPosition want = dssPixelToSky(m, c.x, c.y);
    EXPECT_EQ(got.ra, want.ra) << c.name;
    EXPECT_EQ(got.dec, want.dec) << c.name;
  }
  // Subsample 2, pixel (1, 1): scan pixel cnpix + 1, the centre of the first two.
  DssPlateModel shifted = m;
  shifted.cnpix1 += 1;
  shifted.cnpix2 += 1;
  const SkyPosition first = skyAtPixel(unused, m, 2, 1, 1, true);
  const SkyPosition centre = dssPixelToSky(shifted, 0.5, 0.5);
  EXPECT_EQ(first.ra, centre.ra);
  EXPECT_EQ(first.dec, centre.dec);
}

TEST(SkyAtPixel, WithoutThePolynomialUsesTheLinearSolution) {
  const LinearSolution l = field(49.95, 41.5);
  const SkyPosition got = skyAtPixel(l, xe198Plate(), 2, 100, 700, false);
  const SkyPosition want = wcsPixelToSky(l, 100, 700);
  EXPECT_EQ(got.ra, want.ra);
  EXPECT_EQ(got.dec, want.dec);
}

}  // namespace
}  // namespace vv
