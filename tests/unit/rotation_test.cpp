#include "sky/rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(ArcTan2, SpecialValues) {
  struct Case {
    const char* name;
    double y, x, expected;
  };
  const Case cases[] = {
      {"two zeros", 0, 0, 0},
      {"two negative zeros", -0.0, -0.0, 0},
      {"zero y, negative x", 0, -1, kPi},
      {"negative zero y, negative x", -0.0, -1, kPi},
      {"zero y, positive x", 0, 2, 0},
      {"up", 1, 0, kPi / 2},
      {"down", -1, 0, -kPi / 2},
      {"down with negative zero x", -1, -0.0, -kPi / 2},
      {"third quadrant diagonal", -1, -1, -3 * kPi / 4},
      {"first quadrant diagonal", 1, 1, kPi / 4},
      {"second quadrant diagonal", 1, -1, 3 * kPi / 4},
  };
  for (const Case& c : cases) EXPECT_EQ(arcTan2(c.y, c.x), c.expected) << c.name;
}

// Away from the zeros it is the usual quadrant-correct arc tangent.
TEST(ArcTan2, AgreesWithTheLibraryOverACircle) {
  for (int i = 0; i < 3600; ++i) {
    const double a = -kPi + (i + 0.5) * (2 * kPi / 3600);
    for (double r : {1e-300, 1e-3, 1.0, 1e300}) {
      const double y = r * std::sin(a), x = r * std::cos(a);
      ASSERT_NEAR(arcTan2(y, x), std::atan2(y, x), 2e-15) << "angle " << a << " radius " << r;
    }
  }
}

TEST(CdFromCdelt, RotatesEachRowByItsOwnAngle) {
  struct Case {
    const char* name;
    double cdelt1, cdelt2, crota1, crota2;
    CdMatrix expected;
  };
  const double s30 = 0.5, c30 = std::sqrt(3.0) / 2;
  const double d1 = -2.8e-4, d2 = 2.8e-4;
  const Case cases[] = {
      {"no rotation", d1, d2, 0, 0, {d1, 0, 0, d2}},
      {"both rows by 30 degrees", d1, d2, 30, 30, {c30 * d1, -s30 * d2, s30 * d1, c30 * d2}},
      {"only the second row turns", d1, d2, 0, 90, {d1, 0, d1, 0}},
      {"minus 30 degrees", 1, 1, -30, -30, {c30, s30, -s30, c30}},
  };
  for (const Case& c : cases) {
    const CdMatrix m = cdFromCdelt(c.cdelt1, c.cdelt2, c.crota1, c.crota2);
    const double tol = 1e-15 * std::max(std::fabs(c.cdelt1), std::fabs(c.cdelt2));
    EXPECT_NEAR(m.cd1_1, c.expected.cd1_1, tol) << c.name;
    EXPECT_NEAR(m.cd1_2, c.expected.cd1_2, tol) << c.name;
    EXPECT_NEAR(m.cd2_1, c.expected.cd2_1, tol) << c.name;
    EXPECT_NEAR(m.cd2_2, c.expected.cd2_2, tol) << c.name;
  }
  const CdMatrix plain = cdFromCdelt(d1, d2, 0, 0);
  EXPECT_EQ(plain.cd1_1, d1);
  EXPECT_EQ(plain.cd2_2, d2);
}

TEST(NorthAngleFromCd, SpecialMatrices) {
  struct Case {
    const char* name;
    CdMatrix cd;
    double expected;
  };
  const Case cases[] = {
      {"all zero", {0, 0, 0, 0}, 0},
      {"sky orientation, north up", {-1e-4, 0, 0, 1e-4}, 0},
      {"mirrored, north up", {1e-4, 0, 0, 1e-4}, 0},
      {"north down", {1e-4, 0, 0, -1e-4}, -kPi},
  };
  for (const Case& c : cases) EXPECT_EQ(northAngleFromCd(c.cd), c.expected) << c.name;
}

// A sky-oriented matrix rotated by r degrees has north at -r.
TEST(NorthAngleFromCd, FollowsTheRotationOfTheMatrix) {
  for (double r = -179; r < 180; r += 7) {
    const CdMatrix cd = cdFromCdelt(-2.8e-4, 2.8e-4, r, r);
    EXPECT_NEAR(northAngleFromCd(cd), -r * kPi / 180, 1e-13) << r << " degrees";
  }
}

TEST(RotateOffset, TurnsTheLengthsByTheta) {
  struct Case {
    const char* name;
    double theta, p, q;
    Offset expected;
  };
  const double s3 = std::sqrt(3.0);
  const Case cases[] = {
      {"up", 0, 14, 0, {0, -14}},
      {"right", kPi / 2, 14, 0, {14, 0}},
      {"q alone at zero", 0, 0, 5, {5, 0}},
      {"q alone at right angle", kPi / 2, 0, 5, {0, 5}},
      {"both at 30 degrees", kPi / 6, 2, 3, {1 + 1.5 * s3, -s3 + 1.5}},
  };
  for (const Case& c : cases) {
    const Offset o = rotateOffset(c.theta, c.p, c.q);
    EXPECT_NEAR(o.x, c.expected.x, 1e-14) << c.name;
    EXPECT_NEAR(o.y, c.expected.y, 1e-14) << c.name;
  }
}

}  // namespace
}  // namespace vv
