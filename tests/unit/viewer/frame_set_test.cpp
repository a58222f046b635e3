#include "viewer/frame_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <regex>

#include "fits/value_picture.h"
#include "support/fits_bytes.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

using test::fixedCard;

// A 16-bit field about (150, 30) deg: scale arcsec a pixel, turned by
// quarterTurns x 90 deg, its sample at FITS pixel (x, y) value(x, y).
std::string fieldFile(int width, int height, double scale, int quarterTurns,
                      const std::function<double(double, double)>& value,
                      const char* dateObs = nullptr) {
  const double s = scale / 3600;
  const int c = quarterTurns % 2 == 0 ? 1 : 0, n = quarterTurns % 2 == 0 ? 0 : 1;
  std::vector<std::string> extra = {fixedCard("CTYPE1", "'RA---TAN'"),
                                    fixedCard("CTYPE2", "'DEC--TAN'"),
                                    fixedCard("CRVAL1", "150.0"),
                                    fixedCard("CRVAL2", "30.0"),
                                    fixedCard("CRPIX1", std::to_string(width / 2 + 0.5)),
                                    fixedCard("CRPIX2", std::to_string(height / 2 + 0.5)),
                                    fixedCard("CD1_1", std::to_string(-s * c)),
                                    fixedCard("CD1_2", std::to_string(s * n)),
                                    fixedCard("CD2_1", std::to_string(s * n)),
                                    fixedCard("CD2_2", std::to_string(s * c))};
  if (dateObs) extra.push_back(fixedCard("DATE-OBS", std::string("'") + dateObs + "'"));
  std::vector<double> samples;
  for (int y = 1; y <= height; ++y)
    for (int x = 1; x <= width; ++x) samples.push_back(std::round(value(x, y)));
  return test::imageFile(16, width, height, samples, extra);
}

double star(double x, double y, double cx, double cy, double sigma) {
  return 3000 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * sigma * sigma));
}

struct Pair {
  test::TempDir dir;
  std::string a, b;
  // The star's FITS pixel in A and in B.
  double ax = 30, ay = 20;
  PixelPosition inB{};
};

// A (80 x 60, 2"/px) with one star, and B (60 x 80, 2.5"/px, a quarter turn)
// with the same star at its sky position by B's own solution.
void makePair(Pair& p) {
  p.a = p.dir.write(
      "a.fits",
      fieldFile(
          80, 60, 2.0, 0, [&](double x, double y) { return 1000 + star(x, y, p.ax, p.ay, 1.5); },
          "1953-02-11"));
  std::string failure;
  const auto a = readPhysicalImage(p.a, &failure);
  ASSERT_TRUE(a) << failure;
  // B's solution first, from its header alone.
  const std::string probe =
      p.dir.write("probe.fits", fieldFile(60, 80, 2.5, 1, [](double, double) { return 0.0; }));
  const auto b = readPhysicalImage(probe, &failure);
  ASSERT_TRUE(b) << failure;
  const auto at = b->solution.skyToPixel(a->solution.pixelToSky(p.ax, p.ay));
  ASSERT_TRUE(at);
  p.inB = *at;
  p.b = p.dir.write("b.fits",
                    fieldFile(
                        60, 80, 2.5, 1,
                        [&](double x, double y) { return 500 + star(x, y, p.inB.x, p.inB.y, 1.2); },
                        "1991-04-03"));
}

TEST(FrameSet, LaterFrameLiesOnTheFirstFramesGridAndReadsItsOwnFile) {
  Pair p;
  makePair(p);
  FrameSet frames;
  ASSERT_TRUE(frames.setBase(p.a).ok());
  const Result added = frames.add(p.b, Interpolation::bilinear);
  ASSERT_TRUE(added.ok()) << added.message;
  ASSERT_EQ(frames.later(), 1u);
  const MatchedFrame& f = frames.frame(1);
  EXPECT_EQ(frameTitle(f.file, f.dateObs), "b.fits  1991-04-03");
  ASSERT_EQ(f.values.size(), 80u * 60u);
  EXPECT_EQ(f.picture.width(), 80);
  EXPECT_EQ(f.picture.height(), 60);
  // B's star peaks at A's star pixel.
  std::size_t best = 0;
  for (std::size_t i = 0; i < f.values.size(); ++i)
    if (f.values[i] > f.values[best]) best = i;
  EXPECT_EQ(static_cast<int>(best % 80) + 1, 30);
  EXPECT_EQ(static_cast<int>(best / 80) + 1, 20);
  EXPECT_NEAR(f.values[5 * 80 + 5], 500, 1);  // B's sky, not A's

  // The pointer over A's star pixel (a control of the picture's size, y
  // from the top): B's own pixel there and B's own sample.
  PointerAt at;
  at.x = 29;
  at.y = 60 - 20;
  at.controlWidth = 80;
  at.controlHeight = 60;
  at.fileName = p.a;
  const auto readout = frames.readoutAt(1, at);
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->caption.rfind("b.fits  ", 0), 0u) << readout->caption;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(readout->status, m,
                                std::regex("^x ([0-9.]+)  y ([0-9.]+)  stored (\\d+)  value")))
      << readout->status;
  const double bx = std::stod(m[1].str()), by = std::stod(m[2].str());
  EXPECT_NEAR(bx, p.inB.x, 0.01);
  EXPECT_NEAR(by, p.inB.y, 0.01);
  const int stored = std::stoi(m[3].str());
  EXPECT_EQ(stored, static_cast<int>(std::round(
                        500 + star(std::round(bx), std::round(by), p.inB.x, p.inB.y, 1.2))));
  EXPECT_FALSE(frames.readoutAt(2, at));
}

TEST(FrameSet, RefusalsChangeNothing) {
  Pair p;
  makePair(p);
  const std::string flat = p.dir.write("flat.fits", test::imageFile(16, 4, 4, {}, {}));
  FrameSet frames;
  // Without a first frame of its own solution nothing can be matched.
  EXPECT_FALSE(frames.setBase(flat).ok());
  EXPECT_FALSE(frames.add(p.b, Interpolation::bilinear).ok());
  ASSERT_TRUE(frames.setBase(p.a).ok());
  const Result refused = frames.add(flat, Interpolation::bilinear);
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.message.find("flat.fits"), std::string::npos) << refused.message;
  EXPECT_FALSE(frames.add(p.dir.write("empty.fits", ""), Interpolation::nearest).ok());
  EXPECT_EQ(frames.later(), 0u);
  // A first frame that loses its solution closes the others, and says so.
  ASSERT_TRUE(frames.add(p.b, Interpolation::nearest).ok());
  const Result lost = frames.setBase(flat);
  EXPECT_FALSE(lost.ok());
  EXPECT_NE(lost.message.find("closed"), std::string::npos) << lost.message;
  EXPECT_EQ(frames.later(), 0u);
}

TEST(FrameSet, MatchScaleFindsEachFramesLimitsInItsOwnValues) {
  Pair p;
  makePair(p);
  FrameSet frames;
  ASSERT_TRUE(frames.setBase(p.a).ok());
  ASSERT_TRUE(frames.add(p.b, Interpolation::bilinear).ok());
  ASSERT_TRUE(frames.add(p.a, Interpolation::nearest).ok());
  DisplayScale scale;
  scale.limits = ScaleLimits::minmax;
  scale.colourMap = ColourMap::heat;
  frames.matchScale(scale);
  // B's sky 500 and peak near 3500; A's 1000 and 4000: each its own.
  const ValueLimits b = frames.frame(1).limits, a = frames.frame(2).limits;
  EXPECT_NEAR(b.low, 500, 1);
  EXPECT_GT(b.high, 3000);
  EXPECT_NEAR(a.low, 1000, 1);
  EXPECT_NEAR(a.high, 4000, 1);
  EXPECT_TRUE(frames.frame(1).picture.colour());
  EXPECT_EQ(frames.frame(2).scale, scale);
}

TEST(ValuePicture, LimitsOfValues) {
  std::vector<float> ramp;
  for (int i = 0; i <= 1000; ++i) ramp.push_back(static_cast<float>(i));
  ramp.push_back(std::numeric_limits<float>::quiet_NaN());
  ramp.push_back(std::numeric_limits<float>::infinity());
  struct Case {
    const char* name;
    ScaleLimits rule;
    double low, high;
  } cases[] = {
      {"minmax", ScaleLimits::minmax, 0, 1000},
      {"p99.5", ScaleLimits::percentile995, 2, 998},
      {"p99.9", ScaleLimits::percentile999, 0, 1000},
      {"standard as p99.5", ScaleLimits::standard, 2, 998},
      {"typed", ScaleLimits::typed, -3, 7},
  };
  for (const Case& c : cases) {
    const ValueLimits l = limitsOfValues(c.rule, ramp, {-3, 7});
    EXPECT_EQ(l.low, c.low) << c.name;
    EXPECT_EQ(l.high, c.high) << c.name;
  }
  EXPECT_EQ(limitsOfValues(ScaleLimits::minmax, {std::nanf("")}), (ValueLimits{0, 1}));
}

TEST(ValuePicture, RowOneAtTheBottomNanInItsColour) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Two rows of three: row 1 (first) 0, 5, 10; row 2 NaN, 10, 20.
  const std::vector<float> values = {0, 5, 10, nan, 10, 20};
  DisplayScale scale;
  scale.nanColour = Rgb{255, 255, 255};
  const Raster grey = pictureOfValues(values, 3, 2, scale, {0, 10});
  ASSERT_FALSE(grey.colour());
  EXPECT_EQ(grey.redAt(0, 1), 0);
  EXPECT_EQ(grey.redAt(1, 1), 128);
  EXPECT_EQ(grey.redAt(2, 1), 255);
  EXPECT_EQ(grey.redAt(0, 0), 255);  // NaN white
  EXPECT_EQ(grey.redAt(2, 0), 255);  // beyond the high limit
  scale.invert = true;
  EXPECT_EQ(pictureOfValues(values, 3, 2, scale, {0, 10}).redAt(0, 1), 255);
}

}  // namespace
}  // namespace vv
