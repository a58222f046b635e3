// The texts of the DDE conversations: the planetarium's target the viewer
// follows, the targets clients poke, the clicked position sent to both.
#include "viewer/dde_target.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;

std::string shown(const std::optional<std::string>& text) { return text ? *text : "unset"; }

TEST(DdeTarget, FollowedTarget) {
  struct Case {
    const char* name;
    std::string value;
    const char* ra;   // for Edit1, or "unset"
    const char* dec;  // for Edit2, or "unset"
    bool request;
  } cases[] = {
      {"2h32m +89d16'", "0.663225,1.557997\r\n", " 2: 32.0", "+89: 16", true},
      {"only the first line", "0.663225,1.557997\r\n9,9\r\n", " 2: 32.0", "+89: 16", true},
      {"exponent form", "6.63225E-1,-1.5E0", " 2: 32.0", "-85: 57", true},
      {"no comma", "1.2\r\n", "unset", "unset", false},
      {"bad right ascension", "abc,1.0\r\n", "unset", "unset", false},
      {"bad declination: right ascension stays", "1.0,abc\r\n", " 3: 49.2", "unset", false},
      {"blank after the comma is no number", "1.0, 2.0 ", " 3: 49.2", "unset", false},
      {"control character in the number",
       "\x01"
       "1.0,1.0",
       "unset", "unset", false},
      {"empty value", "", "unset", "unset", false},
      {"comma on the second line only", "1.0\n2.0,3.0", "unset", "unset", false},
  };
  for (const Case& c : cases) {
    const FollowedTarget t = followedTargetTexts(c.value);
    EXPECT_EQ(shown(t.raText), c.ra) << c.name;
    EXPECT_EQ(shown(t.decText), c.dec) << c.name;
    EXPECT_EQ(t.runsRequest(), c.request) << c.name;
  }
}

TEST(DdeTarget, PokedTarget) {
  struct Case {
    const char* name;
    std::string poked;
    std::string ra, dec;
  } cases[] = {
      {"decimal hours and degrees", "24.000000,-90.000000", "24.000000", "-90.000000"},
      {"colon forms", "12:30,+41:16", "12:30", "+41:16"},
      {"only the first line", "12:30,+41:16\r\n1,2", "12:30", "+41:16"},
      {"LF alone ends the line", "12:30,+41:16\n1,2", "12:30", "+41:16"},
      {"CR alone stays in the line", "1,2\r3", "1", "2\r3"},
      {"no comma", "12.5", "", "12.5"},
      {"second comma stays in the declination", "1,2,3", "1", "2,3"},
      {"control character",
       "\x07"
       "1,2",
       "\x07"
       "1",
       "2"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    const PokedTarget t = pokedTargetTexts(c.poked);
    EXPECT_EQ(t.raText, c.ra) << c.name;
    EXPECT_EQ(t.decText, c.dec) << c.name;
  }
  const std::string megabyte = std::string(1 << 20, 'x') + ",1";
  const PokedTarget large = pokedTargetTexts(megabyte);
  EXPECT_EQ(large.raText, std::string(1 << 20, 'x'));
  EXPECT_EQ(large.decText, "1");
}

TEST(DdeTarget, ClickedPosition) {
  struct Case {
    const char* name;
    double ra, dec;
    const char* telescope;
    const char* mousePos;
  } cases[] = {
      {"0.5 rad, -0.1 rad", 0.5, -0.1, "0.500000,-0.100000", "1.909859,-5.729578"},
      {"2h32m +89d16'", (2 + 32 / 60.0) * kPi / 12, (89 + 16 / 60.0) * kPi / 180,
       "0.663225, 1.557997", "2.533333,89.266667"},
      {"2h32m -5d30'", (2 + 32 / 60.0) * kPi / 12, -5.5 * kPi / 180, "0.663225,-0.095993",
       "2.533333,-5.500000"},
      {"nothing clicked yet", 0, 0, "0.000000, 0.000000", "0.000000, 0.000000"},
  };
  for (const Case& c : cases) {
    const ClickedPositionTexts t = clickedPositionTexts({c.ra, c.dec});
    EXPECT_EQ(t.telescope, c.telescope) << c.name;
    EXPECT_EQ(t.mousePos, c.mousePos) << c.name;
  }
}

}  // namespace
}  // namespace vv
