// The status line under the pointer: its three lines by either solution and
// without one, and the sample read from the file as stored and with BZERO.
#include "viewer/status_line.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/angle_text.h"

namespace vv {
namespace {

// A 40 x 30 picture with a linear solution and a plate model that put the
// pixels at different places.
FitsHeaderSummary header() {
  FitsHeaderSummary h;
  h.naxis1 = 40;
  h.naxis2 = 30;
  h.bitpix = 16;
  h.subsample = 1;
  h.linear.crval1 = 1.0;
  h.linear.crval2 = 0.5;
  h.linear.crpix1 = 20;
  h.linear.crpix2 = 15;
  h.linear.cd = {-1 / 3600.0, 0, 0, 1 / 3600.0};
  h.plate.amdx[0] = 67.0;
  h.plate.amdy[0] = 67.0;
  h.plate.xPixelSize = h.plate.yPixelSize = 25.0;
  h.plate.plateCentreRa = 1.2;
  h.plate.plateCentreDec = 0.4;
  h.ownLinearSolution = h.ownPlateSolution = true;
  return h;
}

PointerReadout readoutAtPixel(const FitsHeaderSummary& h, int x, int y, bool dss) {
  PointerAt at;
  at.x = x;
  at.y = y;
  at.controlWidth = h.naxis1;
  at.controlHeight = h.naxis2;
  at.fileName = "field.fit";
  at.dssPolynomial = dss;
  return *readoutAt(h, at);
}

std::string degrees(double radians) {
  return fixedText(radians * 180 / 3.14159265358979323846, 0, 6);
}

TEST(StatusLine, TextsBySolution) {
  struct Case {
    const char* name;
    bool linear, plate, dss;
    bool polynomial;  // the solution expected
    const char* solution;
  } cases[] = {
      {"linear chosen", true, true, false, false, "linear WCS"},
      {"polynomial chosen", true, true, true, true, "DSS plate polynomial"},
      {"polynomial only", false, true, false, true, "DSS plate polynomial"},
      {"linear only, polynomial asked", true, false, true, false, "linear WCS"},
  };
  for (const Case& c : cases) {
    FitsHeaderSummary h = header();
    h.ownLinearSolution = c.linear;
    h.ownPlateSolution = c.plate;
    // Control pixel (4, 9) is FITS pixel (5, 21).
    const PointerReadout readout = readoutAtPixel(h, 4, 9, c.dss);
    const SkyPosition sky = skyAtPixel(h.linear, h.plate, h.subsample, 5.0, 21.0, c.polynomial);
    const std::string decimalDec = degrees(sky.dec);
    const std::string position = raToSecondsText(sky.ra, ':') + " " +
                                 decToSecondsText(sky.dec, 'd') + " " + degrees(sky.ra) + " " +
                                 (decimalDec[0] == '-' ? "" : "+") + decimalDec;
    EXPECT_EQ(statusLineText(h, readout, c.dss, StoredSample{-12, 32756}),
              "x 5.000  y 21.000  stored -12  value 32756\n" + raToSecondsText(sky.ra, ':') +
                  "   " + decToSecondsText(sky.dec, 'd') + "   " + degrees(sky.ra) + " " +
                  (decimalDec[0] == '-' ? "" : "+") + decimalDec + "\n" + c.solution)
        << c.name;
    ASSERT_TRUE(readout.position) << c.name;
    EXPECT_EQ(positionClipboardText(*readout.position), position) << c.name;
  }
  FitsHeaderSummary none = header();
  none.ownLinearSolution = none.ownPlateSolution = false;
  EXPECT_EQ(statusLineText(none, readoutAtPixel(none, 39, 0, true), true, std::nullopt),
            "x 40.000  y 30.000\n\nno plate solution");
  // Axes that are no celestial pair: no sky line, whatever linear cards the
  // header holds, and the reason named.
  FitsHeaderSummary notSky = header();
  notSky.ownPlateSolution = false;
  notSky.beyondLinear = true;
  notSky.worldRefusal = "no celestial axes";
  EXPECT_EQ(statusLineText(notSky, readoutAtPixel(notSky, 39, 0, false), false, std::nullopt),
            "x 40.000  y 30.000\n\nno plate solution: no celestial axes");
}

// A 3 x 2 FITS file of the given BITPIX, header cards and big-endian samples.
std::string writeFits(const std::string& name, int bitpix, const std::vector<std::string>& cards,
                      const std::vector<std::uint8_t>& data) {
  std::string head;
  auto card = [&](const std::string& text) { head += text + std::string(80 - text.size(), ' '); };
  card("SIMPLE  =                    T");
  card("BITPIX  = " + std::string(20 - std::to_string(bitpix).size(), ' ') +
       std::to_string(bitpix));
  card("NAXIS   =                    2");
  card("NAXIS1  =                    3");
  card("NAXIS2  =                    2");
  for (const std::string& c : cards) card(c);
  card("END");
  head.resize(2880, ' ');
  std::string body(data.begin(), data.end());
  body.resize(2880, '\0');
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << head << body;
  return path;
}

TEST(StatusLine, StoredSampleFromTheFile) {
  FitsHeaderSummary h = header();
  h.naxis1 = 3;
  h.naxis2 = 2;
  // Rows bottom up: 1 2 3 / 4 5 -6, in 16 bits with BZERO 32768.
  const std::string path16 = writeFits("status16.fit", 16, {"BZERO   =                32768"},
                                       {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0xff, 0xfa});
  const PictureSamples samples16(path16, h);
  EXPECT_TRUE(samples16.describe(path16, h));
  const auto corner = samples16.at(3.0, 2.0);
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->stored, -6);
  EXPECT_EQ(corner->physical, 32762);
  const auto first = samples16.at(1.0, 1.0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->stored, 1);
  EXPECT_EQ(first->physical, 32769);
  EXPECT_FALSE(samples16.at(4.0, 1.0));  // beyond the image
  EXPECT_FALSE(samples16.at(1.0, 0.0));
  EXPECT_FALSE(PictureSamples(::testing::TempDir() + "missing.fit", h).at(1.0, 1.0));

  // What the samples need is kept: the file replaced under the same name
  // (as a new picture's file is) still gives the picture's own samples, and
  // samples read anew for it give the new file's.
  std::filesystem::rename(writeFits("status16.new", 16, {}, std::vector<std::uint8_t>(12, 7)),
                          path16);
  EXPECT_EQ(samples16.at(3.0, 2.0)->physical, 32762);
  EXPECT_EQ(PictureSamples(path16, h).at(3.0, 2.0)->physical, 0x0707);

  // 32-bit floats with BSCALE and BZERO.
  h.bitpix = -32;
  EXPECT_FALSE(samples16.describe(path16, h));
  std::vector<std::uint8_t> floats(24, 0);
  floats[4 * 4 + 0] = 0x40;  // 2.5f at (2, 2)
  floats[4 * 4 + 1] = 0x20;
  const std::string path32 =
      writeFits("status32.fit", -32,
                {"BSCALE  =                  2.0", "BZERO   =                 -1.5"}, floats);
  const auto sample = PictureSamples(path32, h).at(2.0, 2.0);
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->stored, 2.5);
  EXPECT_EQ(sample->physical, 3.5);
  PointerReadout readout;
  readout.pixelX = 2;
  readout.pixelY = 2;
  EXPECT_EQ(statusLineText(h, readout, false, sample),
            "x 2.000  y 2.000  stored 2.5  value 3.5\n\nno plate solution");
}

TEST(StatusLine, BlankAndNanSamplesShownAsSuch) {
  FitsHeaderSummary h = header();
  h.naxis1 = 2;
  h.naxis2 = 1;
  // 16 bits: -32768 is the BLANK, -1 is not.
  const std::string path16 = writeFits(
      "blank16.fit", 16, {"BZERO   =                 10.0", "BLANK   =                -32768"},
      {0x80, 0x00, 0xff, 0xff});
  const auto blank = PictureSamples(path16, h).at(1.0, 1.0);
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->blank);
  EXPECT_EQ(physicalValueText(*blank), "BLANK");
  EXPECT_EQ(physicalValueText(*PictureSamples(path16, h).at(2.0, 1.0)), "9");
  // A BLANK card means nothing to floating-point samples; NaN does.
  h.bitpix = -32;
  const std::string path32 = writeFits("nan32.fit", -32, {"BLANK   =                    0"},
                                       {0x7f, 0xc0, 0, 0, 0, 0, 0, 0});
  const auto nan = PictureSamples(path32, h).at(1.0, 1.0);
  ASSERT_TRUE(nan);
  EXPECT_FALSE(nan->blank);
  EXPECT_EQ(physicalValueText(*nan), "NaN");
  EXPECT_EQ(physicalValueText(*PictureSamples(path32, h).at(2.0, 1.0)), "0");
  PointerReadout readout;
  readout.pixelX = 1;
  readout.pixelY = 1;
  EXPECT_EQ(statusLineText(h, readout, false, nan),
            "x 1.000  y 1.000  stored nan  value NaN\n\nno plate solution");
}

}  // namespace
}  // namespace vv
