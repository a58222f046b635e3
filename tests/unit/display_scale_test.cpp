#include "fits/display_scale.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <utility>

#include "fits/colour_map.h"
#include "fits/headless_display.h"
#include "fits/parallel_rows.h"
#include "fits/render.h"
#include "support/badly_shown_images.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

using test::fixedCard;
using test::imageFile;

TEST(DisplayScaleNames, RoundTripAndRejectOthers) {
  for (const ScaleLimits l : {ScaleLimits::standard, ScaleLimits::minmax, ScaleLimits::zscale,
                              ScaleLimits::percentile995, ScaleLimits::percentile999})
    EXPECT_EQ(scaleLimitsFromName(scaleLimitsName(l)), l) << scaleLimitsName(l);
  for (const ScaleStretch s :
       {ScaleStretch::linear, ScaleStretch::log, ScaleStretch::sqrt, ScaleStretch::asinh})
    EXPECT_EQ(scaleStretchFromName(scaleStretchName(s)), s) << scaleStretchName(s);
  EXPECT_STREQ(scaleLimitsName(ScaleLimits::percentile995), "p99.5");
  for (const char* bad : {"", "ZSCALE", "p99", "minmax ", "99.5"})
    EXPECT_FALSE(scaleLimitsFromName(bad)) << bad;
  EXPECT_FALSE(scaleStretchFromName("Log"));
  EXPECT_EQ(rgbFromHex("FF8000"), (Rgb{255, 128, 0}));
  EXPECT_EQ(rgbToHex(Rgb{255, 128, 0}), "ff8000");
  for (const char* bad : {"ff800", "ff80000", "gg0000", "#ff800"})
    EXPECT_FALSE(rgbFromHex(bad)) << bad;
  EXPECT_TRUE(DisplayScale{}.isStandard());
  DisplayScale red;
  red.nanColour = Rgb{255, 0, 0};
  EXPECT_FALSE(red.isStandard());
}

TEST(AdjustValueLimits, BarsMoveTheEndsByShareOfTheWidth) {
  struct Case {
    const char* name;
    ValueLimits in;
    int background, brightness;
    double low, high;
  } cases[] = {
      {"nothing", {100, 200}, 0, 0, 100, 200},
      {"background 10, brightness 20", {100, 200}, 10, 20, 110, 180},
      {"negative positions widen", {100, 200}, -20, -50, 80, 250},
      {"beyond 100 taken as 100", {0, 1}, 0, 300, 0, 0},
      {"reversed pair", {200, 100}, 10, 0, 190, 100},
  };
  for (const Case& c : cases) {
    const ValueLimits r = adjustValueLimits(c.in, c.background, c.brightness);
    EXPECT_DOUBLE_EQ(r.low, c.low) << c.name;
    if (c.low == c.high) {
      EXPECT_GT(r.high, r.low) << c.name << ": high stays above low";
    } else {
      EXPECT_DOUBLE_EQ(r.high, c.high) << c.name;
    }
  }
}

TEST(StretchFraction, EndsAndShape) {
  for (const ScaleStretch s :
       {ScaleStretch::linear, ScaleStretch::log, ScaleStretch::sqrt, ScaleStretch::asinh}) {
    EXPECT_NEAR(stretchFraction(s, 0.0), 0.0, 1e-12) << scaleStretchName(s);
    EXPECT_NEAR(stretchFraction(s, 1.0), 1.0, 1e-9) << scaleStretchName(s);
    for (double t = 0; t < 1; t += 0.01)
      EXPECT_LT(stretchFraction(s, t), stretchFraction(s, t + 0.01)) << scaleStretchName(s) << t;
  }
  EXPECT_DOUBLE_EQ(stretchFraction(ScaleStretch::sqrt, 0.25), 0.5);
  EXPECT_NEAR(stretchFraction(ScaleStretch::log, 0.009), std::log10(10.0) / std::log10(1001.0),
              1e-9);
  EXPECT_NEAR(stretchFraction(ScaleStretch::asinh, 0.1), std::asinh(1.0) / std::asinh(10.0), 1e-12);
}

// ------------------------------------------------------------------ zscale

TEST(ZscaleLimits, NoisySkyWithStarsKeepsTheSkyAndDropsTheStars) {
  std::mt19937 random(7);
  std::normal_distribution<double> sky(1000.0, 10.0);
  std::vector<double> sample;
  for (int i = 0; i < 950; ++i) sample.push_back(sky(random));
  for (int i = 0; i < 50; ++i) sample.push_back(50000.0 + 100 * i);
  std::sort(sample.begin(), sample.end());
  const ValueLimits z = zscaleLimits(sample);
  // The sorted sky rises by about 2.5 sigma per half of the sample near its
  // middle; contrast 0.25 widens that by 4.
  EXPECT_GT(z.low, 900.0);
  EXPECT_LT(z.low, 990.0);
  EXPECT_GT(z.high, 1010.0);
  EXPECT_LT(z.high, 1200.0);
  // Contrast 1 narrows the limits about the median.
  const ValueLimits narrow = zscaleLimits(sample, 1.0);
  EXPECT_GT(narrow.low, z.low);
  EXPECT_LT(narrow.high, z.high);
}

TEST(ZscaleLimits, SmallOrFlatSamples) {
  EXPECT_DOUBLE_EQ(zscaleLimits({}).low, 0.0);
  EXPECT_DOUBLE_EQ(zscaleLimits({}).high, 1.0);
  const ValueLimits few = zscaleLimits({1.0, 2.0, 9.0});
  EXPECT_DOUBLE_EQ(few.low, 1.0);
  EXPECT_DOUBLE_EQ(few.high, 9.0);
  const ValueLimits flat = zscaleLimits(std::vector<double>(100, 5.0));
  EXPECT_DOUBLE_EQ(flat.low, 5.0);
  EXPECT_GT(flat.high, 5.0);
}

// --------------------------------------------------------- limits of files

class LimitsTest : public ::testing::Test {
 protected:
  ValueLimits limitsOf(ScaleLimits rule, int bitpix, int w, int h, const std::vector<double>& v,
                       const std::vector<std::string>& cards = {}) {
    const std::string path =
        dir.write("f" + std::to_string(files++) + ".fits", imageFile(bitpix, w, h, v, cards));
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    // Headers of these files are one block.
    const ImageLayout image{fd, 2880, sampleFormatFor(bitpix), w, h, readPhysicalScaling(fd, 2880)};
    const ValueLimits r = computeValueLimits(rule, image);
    ::close(fd);
    return r;
  }
  test::TempDir dir;
  int files = 0;
};

TEST_F(LimitsTest, PercentilesAreExactRanksInEveryFormat) {
  // 0..9999 in a shuffled order: the central 99.5 % runs from rank 24 to 9975.
  std::vector<double> v(10000);
  std::iota(v.begin(), v.end(), 0.0);
  std::shuffle(v.begin(), v.end(), std::mt19937(3));
  for (const int bitpix : {16, 32, -32, -64}) {
    const ValueLimits p995 = limitsOf(ScaleLimits::percentile995, bitpix, 100, 100, v);
    EXPECT_DOUBLE_EQ(p995.low, 24) << bitpix;
    EXPECT_DOUBLE_EQ(p995.high, 9975) << bitpix;
    const ValueLimits p999 = limitsOf(ScaleLimits::percentile999, bitpix, 100, 100, v);
    EXPECT_DOUBLE_EQ(p999.low, 4) << bitpix;
    EXPECT_DOUBLE_EQ(p999.high, 9995) << bitpix;
    const ValueLimits mm = limitsOf(ScaleLimits::minmax, bitpix, 100, 100, v);
    EXPECT_DOUBLE_EQ(mm.low, 0) << bitpix;
    EXPECT_DOUBLE_EQ(mm.high, 9999) << bitpix;
  }
}

TEST_F(LimitsTest, PhysicalValuesWithoutNan) {
  std::vector<double> v = {1, 2, 3, NAN, 4, INFINITY, -INFINITY, 5, 6};
  const ValueLimits f = limitsOf(ScaleLimits::minmax, -32, 3, 3, v);
  EXPECT_DOUBLE_EQ(f.low, 1);
  EXPECT_DOUBLE_EQ(f.high, 6);
  const std::vector<std::string> cards = {fixedCard("BSCALE", "2.5"), fixedCard("BZERO", "1000.0")};
  const ValueLimits s = limitsOf(ScaleLimits::minmax, 16, 2, 2, {-4, 0, 7, 10}, cards);
  EXPECT_DOUBLE_EQ(s.low, 990);
  EXPECT_DOUBLE_EQ(s.high, 1025);
  // A negative BSCALE turns the order of the stored values.
  const ValueLimits n =
      limitsOf(ScaleLimits::minmax, 32, 2, 2, {-4, 0, 7, 10}, {fixedCard("BSCALE", "-1.0")});
  EXPECT_DOUBLE_EQ(n.low, -10);
  EXPECT_DOUBLE_EQ(n.high, 4);
  // Only NaN: the neutral pair.
  const ValueLimits none = limitsOf(ScaleLimits::percentile995, -64, 2, 1, {NAN, NAN});
  EXPECT_DOUBLE_EQ(none.low, 0);
  EXPECT_DOUBLE_EQ(none.high, 1);
}

// A quarter of the samples hold the header's BLANK (the fill of a plate's
// edge): every rule that finds its limits in the file gives those of the same
// values without the fill, in every integer format.
TEST_F(LimitsTest, BlankSamplesAreLeftOutOfTheLimits) {
  struct Case {
    int bitpix;
    double blank;
    int range;  // the other samples run over 1..range
  };
  for (const Case c : {Case{8, 0, 250}, Case{16, -32768, 30000}, Case{32, -999999, 70000}}) {
    std::vector<double> filled, kept;
    std::mt19937 random(11);
    for (int i = 0; i < 120 * 100; ++i) {
      if (i % 4 == 1) {
        filled.push_back(c.blank);
        continue;
      }
      // A sky with a slope and noise, so zscale has a line to fit.
      const double v = std::clamp<double>(
          std::lround(c.range * (0.3 + 0.2 * i / 12000.0) +
                      std::normal_distribution<double>(0, c.range * 0.02)(random)),
          1, c.range);
      filled.push_back(v);
      kept.push_back(v);
    }
    const std::vector<std::string> blankCard = {
        fixedCard("BLANK", std::to_string(static_cast<long>(c.blank)))};
    for (const ScaleLimits rule :
         {ScaleLimits::minmax, ScaleLimits::percentile995, ScaleLimits::percentile999}) {
      const ValueLimits got = limitsOf(rule, c.bitpix, 120, 100, filled, blankCard);
      const ValueLimits want = limitsOf(rule, c.bitpix, 90, 100, kept);
      EXPECT_EQ(got.low, want.low) << c.bitpix << " " << scaleLimitsName(rule);
      EXPECT_EQ(got.high, want.high) << c.bitpix << " " << scaleLimitsName(rule);
    }
    // zscale samples places: its sample is that of the filled file without
    // the BLANK ones, so the limits lie among the other values.
    const ValueLimits z = limitsOf(ScaleLimits::zscale, c.bitpix, 120, 100, filled, blankCard);
    const auto [least, most] = std::minmax_element(kept.begin(), kept.end());
    EXPECT_GE(z.low, *least) << c.bitpix;
    EXPECT_LE(z.high, *most) << c.bitpix;
    EXPECT_LT(z.low, z.high) << c.bitpix;
    // Without the card the fill is a value like any other.
    EXPECT_EQ(limitsOf(ScaleLimits::minmax, c.bitpix, 120, 100, filled).low, c.blank) << c.bitpix;
  }
}

// Large, short and odd-sized files of every format, NaN and infinities among
// the floating-point samples: the limits on one thread and on all of them
// (every block shared out, also for small files) are the exact ranks among
// the finite physical values the file holds, the samples of the row it ends
// in that it holds in full included.
TEST(LimitsOnThreads, SameExactLimitsOnOneThreadAndOnAll) {
  struct Case {
    const char* name;
    int bitpix, width, height;
    std::size_t rowsHeld;    // whole rows of data in the file
    std::size_t extraBytes;  // and bytes of the next row
    double bscale = 1.0, bzero = 0.0;
  };
  const Case cases[] = {
      {"odd size, 8-bit", 8, 7, 13, 13, 0},
      {"odd size, 16-bit", 16, 1001, 37, 37, 0},
      {"odd size, 32-bit, negative BSCALE", 32, 333, 101, 101, 0, -2.5, 100.0},
      {"odd size, -64", -64, 333, 101, 101, 0},
      {"large 16-bit, BZERO, threaded by size", 16, 2400, 2000, 2000, 0, 1.0, 32768.0},
      {"large -32, threaded by size", -32, 1201, 1999, 1999, 0},
      {"short 16-bit, ends inside a sample", 16, 2400, 300, 123, 1001},
      {"short -64, ends inside a row", -64, 333, 101, 50, 20},
      {"short -32, ends at a row's end", -32, 701, 300, 150, 0},
      {"short 8-bit, ends inside row 0", 8, 50, 40, 0, 17},
      {"short 32-bit, no data at all", 32, 9, 1000, 0, 0},
  };
  const unsigned all = std::max(2u, std::thread::hardware_concurrency());
  test::TempDir dir;
  int files = 0;
  for (const Case& c : cases) {
    const int bytes = std::abs(c.bitpix) / 8;
    const std::size_t held = (c.rowsHeld * c.width * bytes + c.extraBytes) / bytes;
    std::vector<double> stored(held);
    std::uint32_t seed = 11;
    for (std::size_t i = 0; i < held; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const std::uint32_t r = seed >> 8;
      stored[i] = c.bitpix == 8    ? r % 256
                  : c.bitpix == 16 ? static_cast<double>(r % 65536) - 32768
                  : c.bitpix == 32 ? static_cast<double>(r) - 8e6
                  : r % 97 == 0    ? (r % 3 == 0   ? INFINITY
                                      : r % 3 == 1 ? -INFINITY
                                                   : NAN)
                                   : (static_cast<double>(r) - 5e6) / 1.37;
      if (c.bitpix == -32) stored[i] = static_cast<float>(stored[i]);
    }
    std::string data = test::samples(c.bitpix, stored);
    data.append(c.extraBytes % bytes, '\x7f');  // the start of a sample the file cuts
    const bool whole = c.rowsHeld == static_cast<std::size_t>(c.height);
    const std::vector<std::string> cards = {fixedCard("BSCALE", std::to_string(c.bscale)),
                                            fixedCard("BZERO", std::to_string(c.bzero))};
    const std::string path = dir.write("t" + std::to_string(files++) + ".fits",
                                       test::imageHeader(c.bitpix, c.width, c.height, cards) +
                                           (whole ? test::padToBlock(data, '\0') : data));
    std::vector<double> physical;
    for (const double v : stored)
      if (std::isfinite(v)) physical.push_back(c.bscale * v + c.bzero);
    std::sort(physical.begin(), physical.end());
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const ImageLayout image{fd,      2880,     sampleFormatFor(c.bitpix),
                            c.width, c.height, readPhysicalScaling(fd, 2880)};
    for (const auto& [rule, tail] :
         {std::pair{ScaleLimits::minmax, 0.0}, std::pair{ScaleLimits::percentile995, 0.0025},
          std::pair{ScaleLimits::percentile999, 0.0005}}) {
      double low = 0, high = 1;  // without finite values
      if (!physical.empty()) {
        const double last = static_cast<double>(physical.size() - 1);
        low = physical[static_cast<std::size_t>(std::floor(tail * last))];
        high = physical[static_cast<std::size_t>(std::ceil((1.0 - tail) * last))];
      }
      for (const unsigned threads : {1u, all}) {
        setRowThreads(threads);
        const ValueLimits r = computeValueLimits(rule, image);
        setRowThreads(0);
        EXPECT_EQ(r.low, low) << c.name << ", " << scaleLimitsName(rule) << ", " << threads;
        EXPECT_EQ(r.high, high) << c.name << ", " << scaleLimitsName(rule) << ", " << threads;
      }
    }
    ::close(fd);
  }
}

// ------------------------------------------------------------ whole pictures

class ScaledLoadTest : public ::testing::Test {
 protected:
  const Raster& render(const std::string& bytes, DisplayScale scale) {
    const std::string path = dir.write("f" + std::to_string(files++) + ".fits", bytes);
    controls.display_scale = scale;
    AutoRangeFitsImage(path, state, display, controls);
    LoadFitsImage(path, state, display, controls);
    return display.picture();
  }
  test::TempDir dir;
  int files = 0;
  FitsState state;
  HeadlessDisplay display;
  SimpleControls controls;
};

TEST_F(ScaledLoadTest, EveryChosenLimitUsesMostOfTheGreyRange) {
  controls.north_arrow = false;
  for (const test::BadlyShownImage& image : test::badlyShownImages()) {
    const std::string bytes = test::badlyShownFile(image);
    // The standard rule, its auto-range included, does not.
    const test::GreySpread standard = test::greySpreadOf(render(bytes, DisplayScale{}));
    EXPECT_FALSE(test::usesMostOfTheGreyRange(standard))
        << image.name << ": standard rule, grey " << standard.p5 << ".." << standard.p95;
    for (const ScaleLimits rule : {ScaleLimits::minmax, ScaleLimits::zscale,
                                   ScaleLimits::percentile995, ScaleLimits::percentile999}) {
      DisplayScale scale;
      scale.limits = rule;
      const test::GreySpread s = test::greySpreadOf(render(bytes, scale));
      EXPECT_TRUE(test::usesMostOfTheGreyRange(s))
          << image.name << ", " << scaleLimitsName(rule) << ": grey " << s.p5 << ".." << s.p95
          << ", clipped " << s.clipped;
      EXPECT_GE(state.scaledLow, image.base - image.width * 0.02)
          << image.name << scaleLimitsName(rule);
      EXPECT_LE(state.scaledHigh, image.base + image.width * 1.06)
          << image.name << scaleLimitsName(rule);
    }
  }
}

// Auto under a chosen rule: the bars come from the histogram of the levels
// between the rule's limits, NaN left out, and put the level of the low bin
// (the first with more than 1 % of the samples) at black and that of the high
// bin (the last with more than 0.02 %) at white.
TEST_F(ScaledLoadTest, AutoSetsTheBarsFromTheHistogramUnderTheChosenLimits) {
  controls.north_arrow = false;
  struct Case {
    const char* name;
    int bitpix;
    int nan;  // NaN samples among the 10000
    int background, brightness;
    int skyGrey;
  } cases[] = {
      // The sky (level 64) is the first bin over 1 %: it goes black.
      {"16-bit", 16, 0, 25, 20, 0},
      // 80 faint samples (level 26) are 1.3 % of the 6000 finite ones.
      {"-32 with NaN", -32, 4000, 10, 20, 55},
  };
  for (const Case& c : cases) {
    // Min/max limits 0 and 1000; 10 stars at 800 (level 205), 80 faint
    // samples at 100 (0.8 % of all), the rest sky at 250.
    std::vector<double> v(10000, 250.0);
    v[0] = 0;
    v[1] = 1000;
    for (int i = 0; i < 10; ++i) v[2 + i] = 800;
    for (int i = 0; i < 80; ++i) v[20 + i] = 100;
    for (int i = 0; i < c.nan; ++i) v[10000 - 1 - i] = NAN;
    DisplayScale scale;
    scale.limits = ScaleLimits::minmax;
    const Raster& p = render(imageFile(c.bitpix, 100, 100, v), scale);
    EXPECT_EQ(controls.background_position, c.background) << c.name;
    EXPECT_EQ(controls.brightness_position, c.brightness) << c.name;
    // Row 0 of the file is the picture's bottom row.
    EXPECT_EQ(p.redAt(2, 99), 255) << c.name << ": star";
    EXPECT_EQ(p.redAt(20, 99), 0) << c.name << ": faint";
    EXPECT_EQ(p.redAt(15, 99), c.skyGrey) << c.name << ": sky";
    EXPECT_DOUBLE_EQ(state.scaledLow, c.background * 10.0) << c.name;
    EXPECT_DOUBLE_EQ(state.scaledHigh, 1000.0 - c.brightness * 10.0) << c.name;
  }
}

TEST_F(ScaledLoadTest, StretchInvertAndNanColour) {
  controls.north_arrow = false;
  // One row from 0 to 100 and a NaN: min/max limits 0 and 100.
  std::vector<double> v;
  for (int i = 0; i <= 100; ++i) v.push_back(i);
  v.push_back(NAN);
  const std::string bytes = imageFile(-64, 102, 1, v);
  struct Case {
    const char* name;
    ScaleStretch stretch;
    bool invert;
    int at25, at100;  // grey of the samples 25 and 100
  } cases[] = {
      {"linear", ScaleStretch::linear, false, 64, 255},
      {"sqrt", ScaleStretch::sqrt, false, 128, 255},
      {"log", ScaleStretch::log, false,
       static_cast<int>(std::lround(256 * std::log10(251.0) / std::log10(1001.0))), 255},
      {"asinh", ScaleStretch::asinh, false,
       static_cast<int>(std::lround(256 * std::asinh(2.5) / std::asinh(10.0))), 255},
      {"linear inverted", ScaleStretch::linear, true, 192, 0},
      {"sqrt inverted", ScaleStretch::sqrt, true, 128, 0},
  };
  for (const Case& c : cases) {
    DisplayScale scale;
    scale.limits = ScaleLimits::minmax;
    scale.stretch = c.stretch;
    scale.invert = c.invert;
    scale.nanColour = Rgb{255, 0, 128};
    const Raster& p = render(bytes, scale);
    EXPECT_EQ(p.row(0)[3 * 25], c.at25) << c.name;
    EXPECT_EQ(p.row(0)[3 * 100], c.at100) << c.name;
    EXPECT_EQ(p.row(0)[0], c.invert ? 255 : 0) << c.name;
    const std::uint8_t* nan = p.row(0) + 3 * 101;
    EXPECT_EQ(nan[0], 128) << c.name << ": blue";
    EXPECT_EQ(nan[1], 0) << c.name << ": green";
    EXPECT_EQ(nan[2], 255) << c.name << ": red";
  }
}

TEST_F(ScaledLoadTest, StandardLimitsWithAStretchFollowTheDisplayRangeAndBars) {
  controls.north_arrow = false;
  controls.use_datamin = false;
  controls.background_position = 0;
  controls.brightness_position = 0;
  DisplayScale scale;
  scale.stretch = ScaleStretch::sqrt;
  // 16-bit over the range (0, 65535): 16384 is a quarter, sqrt gives half.
  const std::string bytes = imageFile(16, 3, 1, {0, 16384, 32767});
  const std::string path = dir.write("standard.fits", bytes);
  controls.display_scale = scale;
  LoadFitsImage(path, state, display, controls);
  EXPECT_EQ(display.picture().row(0)[0], 0);
  EXPECT_EQ(display.picture().row(0)[1], 128);
  EXPECT_EQ(display.picture().row(0)[2], 181);  // sqrt(0.5) x 256
  // The auto-range of the standard limits runs as before.
  AutoRangeFitsImage(path, state, display, controls);
  EXPECT_NE(controls.brightness_position, 0);
}

// A colour map shows each pixel of the grey picture (of the standard rule or
// of a scale of its own) in its level's colour, on a picture large enough for
// the rows to be made on several threads.
TEST_F(ScaledLoadTest, ColourMapsColourTheGreyLevelsOnEveryThread) {
  controls.north_arrow = false;
  const int width = 1024, height = 1024;
  std::vector<double> values(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>((i * 37) % 4000);
  const std::string bytes = imageFile(16, width, height, values);
  for (const ScaleLimits limits : {ScaleLimits::standard, ScaleLimits::zscale}) {
    DisplayScale scale;
    scale.limits = limits;
    Raster grey;
    {
      const Raster& p = render(bytes, scale);
      ASSERT_FALSE(p.colour());
      grey = Raster(width, height);
      for (int y = 0; y < height; ++y) std::memcpy(grey.row(y), p.row(y), width);
    }
    for (const ColourMap map : {ColourMap::heat, ColourMap::viridis, ColourMap::cubehelix}) {
      scale.colourMap = map;
      const Raster& p = render(bytes, scale);
      ASSERT_TRUE(p.colour()) << colourMapName(map);
      const ColourTable& table = colourTableOf(map);
      int wrong = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const Rgb& c = table[grey.row(y)[x]];
          const std::uint8_t* px = p.row(y) + 3 * x;
          wrong += px[0] != c.blue || px[1] != c.green || px[2] != c.red;
        }
      EXPECT_EQ(wrong, 0) << colourMapName(map) << " over " << scaleLimitsName(limits);
    }
  }
  EXPECT_EQ(colourTableOf(ColourMap::grey)[77], (Rgb{77, 77, 77}));
}

// The diverging map: ColorBrewer's RdBu (11 classes) from blue to red, its
// published colours where levels fall on them (x = 0, 0.2, ..., 1), straight
// lines between them; not a map a picture's scale offers.
TEST(DivergingColourMap, PublishedColoursAtTheirLevels) {
  const ColourTable& t = colourTableOf(ColourMap::diverging);
  const struct {
    int level;
    Rgb colour;
  } published[] = {{0, {5, 48, 97}},       {51, {67, 147, 195}}, {102, {209, 229, 240}},
                   {153, {253, 219, 199}}, {204, {214, 96, 77}}, {255, {103, 0, 31}}};
  for (const auto& p : published) EXPECT_EQ(t[p.level], p.colour) << p.level;
  // The second colour lies at x = 0.1, level 25.5: level 25 is 25.5 / 26
  // of the way from the first, (5, 48, 97), to it, (33, 102, 172).
  EXPECT_EQ(t[25], (Rgb{32, 101, 171}));
  EXPECT_EQ(colourMapName(ColourMap::diverging), std::string("diverging"));
  EXPECT_FALSE(colourMapFromName("diverging"));
}

// Typed limits put black and white at the physical values given (BSCALE and
// BZERO applied), with the bars inside them.
TEST_F(ScaledLoadTest, TypedLimitsAreMetInPhysicalValues) {
  controls.north_arrow = false;
  // physical = 2 x stored + 100: 100, 300, 500, 700.
  const std::string bytes = imageFile(16, 4, 1, {0, 100, 200, 300},
                                      {fixedCard("BSCALE", "2."), fixedCard("BZERO", "100.")});
  DisplayScale scale;
  scale.limits = ScaleLimits::typed;
  scale.typedLimits = ValueLimits{300.0, 700.0};
  const std::string path = dir.write("typed.fits", bytes);
  controls.display_scale = scale;
  controls.background_position = controls.brightness_position = 0;
  LoadFitsImage(path, state, display, controls);
  const std::uint8_t* row = display.picture().row(0);
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(row[1], 0);
  EXPECT_EQ(row[2], 128);
  EXPECT_EQ(row[3], 255);
  controls.background_position = 50;  // low moves half the width: 500
  LoadFitsImage(path, state, display, controls);
  EXPECT_EQ(state.scaledLow, 500.0);
  EXPECT_EQ(display.picture().row(0)[2], 0);
}

}  // namespace
}  // namespace vv
