#include "sky/position_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <numbers>

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;

double hms(double h, double m, double s) { return (h + m / 60 + s / 3600) * kPi / 12; }
double dms(double d, double m, double s) { return (d + m / 60 + s / 3600) * kPi / 180; }

TEST(ParseSkyPosition, TheFormsPeopleCopy) {
  struct Case {
    const char* text;
    double ra, dec;  // [rad]
  };
  const Case cases[] = {
      {"00 42 44.3 +41 16 09", hms(0, 42, 44.3), dms(41, 16, 9)},
      {"00h42m44.3s +41\u00B016\u203209\u2033", hms(0, 42, 44.3), dms(41, 16, 9)},
      {"00h42m44.3s +41d16m09s", hms(0, 42, 44.3), dms(41, 16, 9)},
      {"00:42:44.3 +41:16:09", hms(0, 42, 44.3), dms(41, 16, 9)},
      {"0:42.7 +41:16", hms(0, 42.7, 0), dms(41, 16, 0)},
      {"00 42.7 +41 16", hms(0, 42.7, 0), dms(41, 16, 0)},
      {"10.6847 +41.2687", 10.6847 * kPi / 180, 41.2687 * kPi / 180},
      {"10.6847, 41.2687", 10.6847 * kPi / 180, 41.2687 * kPi / 180},
      {"  05 35 17.3   -05 23 28  ", hms(5, 35, 17.3), -dms(5, 23, 28)},
      {"05 35 17.3 \u221205 23 28", hms(5, 35, 17.3), -dms(5, 23, 28)},
      {"12 00 00 -00 30 00", hms(12, 0, 0), -dms(0, 30, 0)},
      {"02 31 49.09 89 15 50.8", hms(2, 31, 49.09), dms(89, 15, 50.8)},
      {"12h +30", hms(12, 0, 0), dms(30, 0, 0)},
      {"00h42m44.3s+41\u00B016\u203209\u2033", hms(0, 42, 44.3), dms(41, 16, 9)},
      {"24 00 00 +90 00 00", 0, kPi / 2},
  };
  for (const Case& c : cases) {
    const auto p = parseSkyPosition(c.text);
    ASSERT_TRUE(p) << c.text;
    EXPECT_NEAR(p->ra, c.ra, 1e-12) << c.text;
    EXPECT_NEAR(p->dec, c.dec, 1e-12) << c.text;
  }
}

TEST(ParseSkyPosition, NamesAndBrokenTextsAreNoPositions) {
  const char* const cases[] = {
      "M31",          "NGC 224",           "m31",
      "",             "   ",               "10.68",
      "00 42 44.3",   "00 61 00 +41 00",   "00 42 00 +41 60",
      "25 00 00 +41", "00 42 +91 00",      "-00 42 +41 16",
      "00 -42 +41 16", "00 42 44.3 +41 16 09 12", "00 42 44 41 16",
      "00 42 +41 +16", "0:42.7 +41:16 x",  "10.5.5 +41",
  };
  for (const char* text : cases) EXPECT_FALSE(parseSkyPosition(text)) << text;
}

// The decimal point stays "." under a locale with a decimal comma.
TEST(ParseSkyPosition, IgnoresTheCLibraryLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  const auto p = parseSkyPosition("10.6847 +41.2687");
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->dec, 41.2687 * kPi / 180, 1e-12);
}

}  // namespace
}  // namespace vv
