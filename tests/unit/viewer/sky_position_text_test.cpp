// Positions as people type them, and the edit-box texts they give.
#include "viewer/sky_position_text.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vv {
namespace {

TEST(SkyPositionText, TheFormsPeopleType) {
  constexpr double m31Ra = (42 + 44.3 / 60) / 60 * 15, m31Dec = 41 + 16.0 / 60 + 9.0 / 3600;
  const struct {
    const char* text;
    double ra, dec;  // [deg]
  } cases[] = {
      {"00 42 44.3 +41 16 09", m31Ra, m31Dec},
      {"00h42m44.3s +41°16′09″", m31Ra, m31Dec},
      {"00h42m44.3s +41d16'09\"", m31Ra, m31Dec},
      {"10.6847 +41.2687", 10.6847, 41.2687},
      {"10.6847, 41.2687", 10.6847, 41.2687},
      {"0:42.7 +41:16", 42.7 / 60 * 15, 41 + 16.0 / 60},
      {"  12 30 49.4 12 23 28 ", (12 + 30.0 / 60 + 49.4 / 3600) * 15, 12 + 23.0 / 60 + 28.0 / 3600},
      {"05 38 42 -69 06 03", (5 + 38.0 / 60 + 42.0 / 3600) * 15, -(69 + 6.0 / 60 + 3.0 / 3600)},
      {"05 38 42 \xE2\x88\x92"
       "69 06 03",
       (5 + 38.0 / 60 + 42.0 / 3600) * 15, -(69 + 6.0 / 60 + 3.0 / 3600)},
      {"23 59 59.9 -00 30", (23 + 59.0 / 60 + 59.9 / 3600) * 15, -0.5},
      {"12h +90°", 180, 90},
      {"359.9 -90", 359.9, -90},
  };
  for (const auto& c : cases) {
    const auto p = parseSkyPositionText(c.text);
    ASSERT_TRUE(p) << c.text;
    EXPECT_NEAR(p->ra, c.ra, 1e-9) << c.text;
    EXPECT_NEAR(p->dec, c.dec, 1e-9) << c.text;
  }
}

TEST(SkyPositionText, NamesAndOutOfRangeFieldsAreNoPosition) {
  for (const char* text :
       {"M31", "NGC 7000", "Barnard's Star", "", "10.5", "24 00 00 +10 00 00", "10 60 00 +10 00",
        "10 30 00 +10 60", "10 30.5 20 +10 00", "360 +10", "10 +91", "-10 +20", "1 2 3 4 5",
        "10 20 +30 +40", "1e2 +30", "10 20 30 40 50 60 70 +1"})
    EXPECT_FALSE(parseSkyPositionText(text)) << text;
}

TEST(SkyPositionText, EditBoxTextsAreTheSecondsForms) {
  const TargetTexts t = targetTextsFor({10.6847, 41.2687});
  EXPECT_EQ(t.ra, " 0: 42  44.33");
  EXPECT_EQ(t.dec, "+41: 16  07.3");
  const TargetTexts s = targetTextsFor({84.6758, -69.1008});
  EXPECT_EQ(s.ra, " 5: 38  42.19");
  EXPECT_EQ(s.dec, "-69: 06  02.9");
}

TEST(SkyPositionText, OneTextReadsBack) {
  const struct {
    double ra, dec;
    const char* text;
  } cases[] = {
      {10.6847, 41.2687, "00 42 44.3 +41 16 07"}, {84.6758, -69.1008, "05 38 42.2 -69 06 03"},
      {359.99999, -0.5, "00 00 00.0 -00 30 00"},  // carries to 24 h
      {0, -0.0001, "00 00 00.0 +00 00 00"},       // no "-00 00 00"
      {187.5, 90, "12 30 00.0 +90 00 00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(positionText({c.ra, c.dec}), c.text) << c.ra << " " << c.dec;
    const auto back = parseSkyPositionText(positionText({c.ra, c.dec}));
    ASSERT_TRUE(back) << c.text;
    EXPECT_NEAR(std::remainder(back->ra - c.ra, 360), 0, 0.1 / 240);
    EXPECT_NEAR(back->dec, c.dec, 1.0 / 3600);
  }
}

}  // namespace
}  // namespace vv
