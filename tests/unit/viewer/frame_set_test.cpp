#include "viewer/frame_set.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Three stars of A at (20, 15), (50, 30), (35, 45) on 80 x 60: in B (a
// quarter turn, pixel centres on A's, so that the noise is not smoothed by
// the resampling) the first where it was, the second moved by (6, 4) of A's
// pixels, the third three and a half times as bright.
TEST(FrameSet, DifferenceShowsTheMovedStarAsAPairAndTheBrightenedOneRed) {
  test::TempDir dir;
  struct Star {
    double x, y, a, b;  // A's pixel; amplitude in A and in B
    double dx, dy;      // the move in B, in A's pixels
  } stars[] = {{20, 15, 2000, 2000, 0, 0}, {50, 30, 2000, 2000, 6, 4}, {35, 45, 1000, 3500, 0, 0}};
  const std::string a = dir.write("a.fits", fieldFile(80, 60, 2.0, 0, [&](double x, double y) {
                                    double v =
                                        1000 + std::sin(x * 7.1 + y * 3.3) * 20;  // a noisy sky
                                    for (const Star& s : stars)
                                      v += s.a / 3000 * star(x, y, s.x, s.y, 1.5);
                                    return v;
                                  }));
  std::string failure;
  const auto first = readPhysicalImage(a, &failure);
  ASSERT_TRUE(first) << failure;
  const auto grid = readPhysicalImage(
      dir.write("probe.fits", fieldFile(60, 80, 2.0, 1, [](double, double) { return 0.0; })),
      &failure);
  ASSERT_TRUE(grid) << failure;
  std::vector<PixelPosition> inB;
  for (const Star& s : stars) {
    const auto p = grid->solution.skyToPixel(first->solution.pixelToSky(s.x + s.dx, s.y + s.dy));
    ASSERT_TRUE(p);
    inB.push_back(*p);
  }
  const std::string b = dir.write("b.fits", fieldFile(60, 80, 2.0, 1, [&](double x, double y) {
                                    double v =
                                        500 + std::cos(x * 5.3 + y * 2.9) * 20;  // the same noise
                                    for (std::size_t i = 0; i < 3; ++i)
                                      v += stars[i].b / 3000 * star(x, y, inB[i].x, inB[i].y, 1.5);
                                    return v;
                                  }));
  FrameSet frames;
  ASSERT_TRUE(frames.setBase(a).ok());
  ASSERT_TRUE(frames.add(b, Interpolation::bilinear).ok());
  ASSERT_TRUE(frames.addDifference(1).ok());
  EXPECT_FALSE(frames.addDifference(2).ok());  // not of a difference
  ASSERT_EQ(frames.later(), 2u);
  const MatchedFrame& d = frames.frame(2);
  EXPECT_EQ(d.title, "b.fits - a.fits");
  EXPECT_EQ(d.scale.colourMap, ColourMap::diverging);
  EXPECT_EQ(d.limits.low, -d.limits.high);
  // The least value at the moved star's old place, the greatest at the
  // brightened star; the unmoved one gone.
  const auto place = [&](std::size_t i) {
    return PixelPosition{static_cast<double>(i % 80) + 1, static_cast<double>(i / 80) + 1};
  };
  const auto [lo, hi] = std::minmax_element(d.values.begin(), d.values.end());
  const PixelPosition low = place(static_cast<std::size_t>(lo - d.values.begin()));
  const PixelPosition high = place(static_cast<std::size_t>(hi - d.values.begin()));
  EXPECT_NEAR(low.x, 50, 1);
  EXPECT_NEAR(low.y, 30, 1);
  EXPECT_NEAR(high.x, 35, 1);
  EXPECT_NEAR(high.y, 45, 1);
  const float moved = d.values[(30 + 4 - 1) * 80 + (50 + 6 - 1)];
  EXPECT_GT(moved, 0.5 * *hi);                                   // the pair's light half
  EXPECT_LT(std::abs(d.values[(15 - 1) * 80 + 19]), 0.1 * *hi);  // unmoved
  // Blue below, red above, white between.
  const auto colourAt = [&](PixelPosition p) {
    const int x = static_cast<int>(p.x) - 1, y = 60 - static_cast<int>(p.y);
    const std::uint8_t* px = d.picture.row(y) + 3 * x;
    return Rgb{px[2], px[1], px[0]};
  };
  const Rgb blue = colourAt(low), red = colourAt(high);
  EXPECT_GT(blue.blue, blue.red);
  EXPECT_GT(red.red, red.blue);
  // The readout names the difference under the pointer.
  PointerAt at;
  at.x = 34;
  at.y = 60 - 45;
  at.controlWidth = 80;
  at.controlHeight = 60;
  const auto readout = frames.readoutAt(2, at);
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->caption.rfind("b.fits - a.fits  ", 0), 0u) << readout->caption;
  EXPECT_EQ(readout->status.rfind("x 35.000  y 45.000  difference ", 0), 0u) << readout->status;
  // Matching scales leaves the difference's own.
  DisplayScale grey;
  grey.limits = ScaleLimits::minmax;
  frames.matchScale(grey);
  EXPECT_EQ(frames.frame(2).scale.colourMap, ColourMap::diverging);
  EXPECT_EQ(frames.frame(1).scale, grey);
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
