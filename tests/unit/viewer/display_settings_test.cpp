#include "viewer/display_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace vv {
namespace {

TEST(DisplaySettings, ReadsItsSectionAndNamesBadValues) {
  const std::string text =
      "[samp]\nenabled = false\nscale = zscale\n\n"
      "[display]\n# chosen in the Scale menu\nscale = p99.5\nstretch = asinh\ninvert = true\n"
      "nan_colour = FF0080\n";
  const DisplayScale s = displayScaleFromText(text);
  EXPECT_EQ(s.limits, ScaleLimits::percentile995);
  EXPECT_EQ(s.stretch, ScaleStretch::asinh);
  EXPECT_TRUE(s.invert);
  EXPECT_EQ(s.nanColour, (Rgb{255, 0, 128}));
  // A "scale" of another section is not ours.
  EXPECT_TRUE(displayScaleFromText("[samp]\nscale = zscale\n").isStandard());

  std::vector<std::string> warnings;
  const DisplayScale bad = displayScaleFromText(
      "[display]\nscale = zscal\nstretch = log\ninvert = yes\nnan_colour = red\n", &warnings);
  EXPECT_EQ(bad.limits, ScaleLimits::standard);
  EXPECT_EQ(bad.stretch, ScaleStretch::log);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0],
            "[display] scale: \"zscal\" is not default, minmax, zscale, p99.5 or p99.9");
  EXPECT_EQ(warnings[1], "[display] invert: \"yes\" is not true or false");
  EXPECT_EQ(warnings[2], "[display] nan_colour: \"red\" is not a colour RRGGBB");
}

TEST(DisplaySettings, SavingKeepsEveryOtherLine) {
  DisplayScale s;
  s.limits = ScaleLimits::zscale;
  s.stretch = ScaleStretch::sqrt;
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"empty file", "",
       "[display]\nscale = zscale\nstretch = sqrt\ninvert = false\nnan_colour = 000000\n"},
      {"other sections", "[stellarium]\nport = 10001\n",
       "[stellarium]\nport = 10001\n\n[display]\nscale = zscale\nstretch = sqrt\ninvert = false\n"
       "nan_colour = 000000\n"},
      {"the section's body replaced in place, the next section kept",
       "[display]\nstretch = log\nscale=minmax\n\n[samp]\nenabled = true\n",
       "[display]\nscale = zscale\nstretch = sqrt\ninvert = false\nnan_colour = 000000\n\n"
       "[samp]\nenabled = true\n"},
  };
  for (const Case& c : cases) {
    const std::string out = displayScaleToText(c.before, s);
    EXPECT_EQ(out, c.after) << c.name;
    EXPECT_EQ(displayScaleFromText(out), s) << c.name;
  }
}

// A colour map is kept only when it is not grey; a bad name is told and left
// grey.
TEST(DisplaySettings, ColourMapIsKeptWhenChosen) {
  DisplayScale s;
  s.colourMap = ColourMap::cubehelix;
  const std::string out = displayScaleToText("", s);
  EXPECT_EQ(out,
            "[display]\nscale = default\nstretch = linear\ninvert = false\nnan_colour = 000000\n"
            "colour_map = cubehelix\n");
  EXPECT_EQ(displayScaleFromText(out), s);
  EXPECT_FALSE(s.isStandard());
  EXPECT_TRUE(s.greyIsStandard());
  std::vector<std::string> warnings;
  EXPECT_TRUE(displayScaleFromText("[display]\ncolour_map = jet\n", &warnings).isStandard());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "[display] colour_map: \"jet\" is not grey, heat, cool, rainbow, viridis or cubehelix");
}

// Typed limits are kept as "scale = typed" with their numbers; without
// usable numbers the standard rule holds and the reader is told.
TEST(DisplaySettings, TypedLimitsKeepTheirNumbers) {
  DisplayScale s;
  s.limits = ScaleLimits::typed;
  s.typedLimits = ValueLimits{-0.125, 3e5};
  const std::string out = displayScaleToText("", s);
  EXPECT_EQ(out,
            "[display]\nscale = typed\nstretch = linear\ninvert = false\nnan_colour = 000000\n"
            "limits = -0.125,3e+05\n");
  EXPECT_EQ(displayScaleFromText(out), s);
  struct Case {
    const char* text;
    const char* warning;
  } cases[] = {
      {"[display]\nscale = typed\n", "[display] scale: \"typed\" without limits LOW,HIGH"},
      {"[display]\nscale = typed\nlimits = 2,2\n",
       "[display] limits: \"2,2\" is not two different numbers LOW,HIGH"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    EXPECT_EQ(displayScaleFromText(c.text, &warnings).limits, ScaleLimits::standard) << c.text;
    ASSERT_FALSE(warnings.empty()) << c.text;
    EXPECT_EQ(warnings.front(), c.warning) << c.text;
  }
}

TEST(DisplaySettings, FileRoundTripMakesTheFolder) {
  test::TempDir dir;
  const std::string path = (dir.path() / "config/veskavue/veskavue.conf").string();
  EXPECT_TRUE(readDisplayScale(path).isStandard());
  DisplayScale s;
  s.limits = ScaleLimits::percentile999;
  s.invert = true;
  ASSERT_TRUE(writeDisplayScale(path, s));
  EXPECT_EQ(readDisplayScale(path), s);
}

}  // namespace
}  // namespace vv
