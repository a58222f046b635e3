// The caption under the pointer: which FITS pixel a control pixel names at
// every zoom, the grey, the sky position by either solution, and the cases
// that read nothing.
#include "viewer/pointer_readout.h"

#include <string>

#include <gtest/gtest.h>

#include "sky/angle_text.h"

namespace vv {
namespace {

// A header of a naxis1 x naxis2 picture with a linear solution of 1"/pixel
// and a plate model that puts the pixels elsewhere, so the two differ.
FitsHeaderSummary header(int naxis1, int naxis2) {
  FitsHeaderSummary h;
  h.naxis1 = naxis1;
  h.naxis2 = naxis2;
  h.subsample = 1;
  h.linear.crval1 = 1.0;
  h.linear.crval2 = 0.5;
  h.linear.crpix1 = naxis1 / 2.0;
  h.linear.crpix2 = naxis2 / 2.0;
  h.linear.cd = {-1 / 3600.0, 0, 0, 1 / 3600.0};
  h.plate.amdx[0] = 67.0;
  h.plate.amdy[0] = 67.0;
  h.plate.xPixelSize = h.plate.yPixelSize = 25.0;
  h.plate.plateCentreRa = 1.2;
  h.plate.plateCentreDec = 0.4;
  h.ownLinearSolution = h.ownPlateSolution = true;
  return h;
}

PointerAt pointer(int x, int y, int width, int height) {
  PointerAt at;
  at.x = x;
  at.y = y;
  at.controlWidth = width;
  at.controlHeight = height;
  at.fileName = "/dss/columns.fit";
  at.northArrow = true;
  return at;
}

// The "px,py" between "=(" and ")".
std::string pixelPart(const std::string& caption) {
  const std::size_t open = caption.find("=("), close = caption.find(')');
  return open == std::string::npos || close == std::string::npos
             ? std::string()
             : caption.substr(open + 2, close - open - 2);
}

TEST(PointerReadout, PixelAtEveryZoom) {
  struct Case {
    const char* name;
    int naxis1, naxis2;  // the picture
    int width, height;   // the control showing it
    int x, y;
    const char* pixel;
  } cases[] = {
      {"top-left corner", 40, 30, 40, 30, 0, 0, "1.000,30.000"},
      {"bottom-right corner", 40, 30, 40, 30, 39, 29, "40.000,1.000"},
      {"zoomed in, column 0", 40, 30, 80, 60, 0, 10, "1.000,25.000"},
      {"zoomed in, column 1", 40, 30, 80, 60, 1, 10, "1.000,25.000"},
      {"zoomed in, column 2", 40, 30, 80, 60, 2, 10, "2.000,25.000"},
      {"zoomed in, column 3", 40, 30, 80, 60, 3, 10, "2.000,25.000"},
      {"zoomed in, last column", 40, 30, 80, 60, 79, 10, "40.000,25.000"},
      {"zoomed out, column 0", 200, 120, 100, 60, 0, 10, "2.000,100.000"},
      {"zoomed out, column 1", 200, 120, 100, 60, 1, 10, "4.000,100.000"},
  };
  for (const Case& c : cases) {
    const auto readout =
        readoutAt(header(c.naxis1, c.naxis2), pointer(c.x, c.y, c.width, c.height));
    ASSERT_TRUE(readout) << c.name;
    EXPECT_EQ(pixelPart(readout->caption), c.pixel) << c.name << ": " << readout->caption;
  }
}

TEST(PointerReadout, WholeCaption) {
  struct Case {
    const char* name;
    bool northArrow;
    int red;
    const char* readout;  // between the name and the right ascension
  } cases[] = {
      {"grey 255", true, 255, "255=(40.000,1.000)    "},
      {"grey 0", true, 0, "000=(40.000,1.000)    "},
      {"grey 80", true, 80, "080=(40.000,1.000)    "},
      {"without the north arrow", false, 80, " "},
  };
  const FitsHeaderSummary h = header(40, 30);
  for (const Case& c : cases) {
    PointerAt at = pointer(39, 29, 40, 30);
    at.northArrow = c.northArrow;
    at.displayedRed = c.red;
    const auto readout = readoutAt(h, at);
    ASSERT_TRUE(readout) << c.name;
    const SkyPosition expected = skyAtPixel(h.linear, h.plate, h.subsample, 40, 1, false);
    EXPECT_EQ(readout->position->ra, expected.ra) << c.name;
    EXPECT_EQ(readout->position->dec, expected.dec) << c.name;
    EXPECT_EQ(readout->caption, std::string("columns.fit  ") + c.readout +
                                    raToSecondsText(expected.ra, ':') + "   " +
                                    decToSecondsText(expected.dec, 'd'))
        << c.name;
  }
}

TEST(PointerReadout, SolutionChoice) {
  const FitsHeaderSummary h = header(40, 30);
  for (const bool dss : {false, true}) {
    PointerAt at = pointer(9, 19, 40, 30);
    at.dssPolynomial = dss;
    const auto readout = readoutAt(h, at);
    ASSERT_TRUE(readout);
    const SkyPosition expected = skyAtPixel(h.linear, h.plate, h.subsample, 10, 11, dss);
    EXPECT_EQ(readout->position->ra, expected.ra) << dss;
    EXPECT_EQ(readout->position->dec, expected.dec) << dss;
  }
  PointerAt linear = pointer(9, 19, 40, 30), polynomial = linear;
  polynomial.dssPolynomial = true;
  EXPECT_NE(readoutAt(h, linear)->position->ra, readoutAt(h, polynomial)->position->ra)
      << "the fixture's two solutions must differ";
}

TEST(PointerReadout, NoSolutionOfTheFilesOwnShowsNoSky) {
  FitsHeaderSummary h = header(40, 30);
  h.ownLinearSolution = h.ownPlateSolution = false;  // the values are an earlier file's
  for (const bool northArrow : {false, true}) {
    PointerAt at = pointer(39, 29, 40, 30);
    at.northArrow = northArrow;
    at.displayedRed = 7;
    at.dssPolynomial = true;
    const auto readout = readoutAt(h, at);
    ASSERT_TRUE(readout);
    EXPECT_FALSE(readout->position) << northArrow;
    EXPECT_EQ(readout->caption, "columns.fit  007=(40.000,1.000)    ") << northArrow;
  }
}

// A header whose axes are no celestial pair (LAMBDA and UNITLESS, say): its
// CD cards make no sky position, the caption shows the pixel and its value.
TEST(PointerReadout, AxesThatAreNoSkyShowPixelAndValueOnly) {
  FitsHeaderSummary h = header(40, 30);
  h.ownPlateSolution = false;
  h.beyondLinear = true;
  h.worldRefusal = "no celestial axes";
  for (const bool northArrow : {false, true}) {
    PointerAt at = pointer(39, 29, 40, 30);
    at.northArrow = northArrow;
    at.displayedRed = 7;
    const auto readout = readoutAt(h, at);
    ASSERT_TRUE(readout);
    EXPECT_FALSE(readout->position) << northArrow;
    EXPECT_EQ(readout->caption, "columns.fit  007=(40.000,1.000)    ") << northArrow;
  }
}

TEST(PointerReadout, NoExtentReadsNothing) {
  struct Case {
    const char* name;
    int naxis1, naxis2, width, height;
  } cases[] = {
      {"control without width", 1, 30, 0, 30},
      {"control without height", 40, 30, 40, 0},
      {"picture without width", 0, 30, 40, 30},
      {"picture without height", 40, -1, 40, 30},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(readoutAt(header(c.naxis1, c.naxis2), pointer(0, 0, c.width, c.height))) << c.name;
}

}  // namespace
}  // namespace vv
