#include "fits/chart_title.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;

// A 1200 x 1200 picture of 1"/pixel centred on (10.6847, +41.2687) deg, the
// CD matrix in units of the scale.
FitsHeaderSummary header(CdMatrix unit) {
  FitsHeaderSummary h;
  h.naxis1 = h.naxis2 = 1200;
  h.subsample = 1;
  h.linear.crval1 = 10.6847 * kPi / 180;
  h.linear.crval2 = 41.2687 * kPi / 180;
  h.linear.crpix1 = h.linear.crpix2 = 600.5;
  const double k = 1.0 / 3600;
  h.linear.cd = {unit.cd1_1 * k, unit.cd1_2 * k, unit.cd2_1 * k, unit.cd2_2 * k};
  return h;
}

std::vector<std::string> linesOf(const FitsHeaderSummary& h) {
  const Overlay o = overlayFor(imageSolutionOf(h, false), h.naxis1, h.naxis2);
  return chartTitleLines(h, o, o.centre, false, "");
}

TEST(ChartTitle, LinesOfAKnownField) {
  FitsHeaderSummary h = header({-1, 0, 0, 1});
  h.origin = "TEST SURVEY  ";
  h.plateId = "X123";
  h.plateLabel = "L77 ";
  h.dateObs = "1990-01-02";
  h.ut = "03:04:05";
  const std::vector<std::string> want = {
      "Position 0: 42.7  +41: 16   (0: 42  44.33  +41d 16  07.3)",
      "Survey TEST SURVEY   Plate X123 (L77)   Date 1990-01-02 03:04:05",
      "Field 20.0\u2032 \u00D7 20.0\u2032   Scale 1.00\u2033/pixel",
      "North up, east 90\u00B0 anticlockwise from it",
      "Grid 5\u2032 in declination, 30 s in right ascension   Solution linear WCS",
  };
  EXPECT_EQ(linesOf(h), want);
}

TEST(ChartTitle, NorthAndMirrorAndWhatTheHeaderLacks) {
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  struct Case {
    const char* name;
    CdMatrix cd;
    const char* northLine;
  };
  const Case cases[] = {
      {"mirrored", {1, 0, 0, 1}, "North up, east 90\u00B0 clockwise from it (mirrored)"},
      {"turned 30 degrees",
       {-c, s, s, c},
       "North 30.0\u00B0 clockwise from up, east 90\u00B0 anticlockwise from it"},
      {"turned -30 degrees",
       {-c, -s, -s, c},
       "North 30.0\u00B0 anticlockwise from up, east 90\u00B0 anticlockwise from it"},
  };
  for (const Case& k : cases) {
    FitsHeaderSummary h = header(k.cd);
    h.telescope = "Palomar 48-inch Schmidt";
    const auto lines = linesOf(h);
    ASSERT_EQ(lines.size(), 5u) << k.name;
    EXPECT_EQ(lines[1], "Survey Palomar 48-inch Schmidt   Plate unknown   Date unknown") << k.name;
    EXPECT_EQ(lines[2], "Field 20.0\u2032 \u00D7 20.0\u2032   Scale 1.00\u2033/pixel") << k.name;
    EXPECT_EQ(lines[3], k.northLine) << k.name;
  }
}

// A plate header's ORIGIN or TELESCOP names the survey as before; the SURVEY
// card (a HiPS cut-out's) only where the header names neither.
TEST(ChartTitle, SurveyOfOriginElseTelescopeElseSurveyCard) {
  struct Case {
    const char* origin;
    const char* telescope;
    const char* surveyCard;
    const char* line;
  };
  const Case cases[] = {
      {"STScI", "Palomar 48-inch Schmidt", "POSSII-F",
       "Survey STScI   Plate unknown   Date unknown"},
      {"", "UK Schmidt", "SERC-J", "Survey UK Schmidt   Plate unknown   Date unknown"},
      {"", "", "DSS2 colour (HiPS)", "Survey DSS2 colour (HiPS)   Plate unknown   Date unknown"},
      {" ", "", "", "Survey unknown   Plate unknown   Date unknown"},
  };
  for (const Case& k : cases) {
    FitsHeaderSummary h = header({-1, 0, 0, 1});
    h.origin = k.origin;
    h.telescope = k.telescope;
    const Overlay o = overlayFor(imageSolutionOf(h, false), h.naxis1, h.naxis2);
    EXPECT_EQ(chartTitleLines(h, o, o.centre, false, k.surveyCard)[1], k.line) << k.surveyCard;
  }
}

TEST(ChartTitle, StepTexts) {
  const double arcsec = kPi / 648000, second = kPi / 43200;
  EXPECT_EQ(declinationStepText(30 * arcsec), "30\u2033");
  EXPECT_EQ(declinationStepText(300 * arcsec), "5\u2032");
  EXPECT_EQ(declinationStepText(7200 * arcsec), "2\u00B0");
  EXPECT_EQ(rightAscensionStepText(15 * second), "15 s");
  EXPECT_EQ(rightAscensionStepText(120 * second), "2 min");
  EXPECT_EQ(rightAscensionStepText(7200 * second), "2 h");
}

}  // namespace
}  // namespace vv
