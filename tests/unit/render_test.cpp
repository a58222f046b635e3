#include "fits/render.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fits/bmp.h"
#include "fits/headless_display.h"
#include "fits/parallel_rows.h"
#include "fits/sample_scaling.h"
#include "support/fake_viewer_controls.h"
#include "support/fits_bytes.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

using test::FakeViewerControls;
using test::fixedCard;
using test::imageFile;
using test::imageHeader;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Scales one sample through the row path of its format.
int scaleOne(int bitpix, double sample, std::int32_t low, std::int32_t high, std::int32_t bzero) {
  const std::string bytes = test::samples(bitpix, {sample});
  const RowScaler scaler(sampleFormatFor(bitpix), SampleScaling(low, high, bzero));
  std::uint8_t grey = 77;
  scaler.scaleRow(reinterpret_cast<const std::uint8_t*>(bytes.data()), 1, &grey);
  return grey;
}

// ------------------------------------------------------------- scaled values

TEST(ScaledValue, ExamplesAndEdges) {
  struct Case {
    const char* name;
    int bitpix;
    double sample;
    std::int32_t low, high, bzero;
    int expected;
  };
  const Case cases[] = {
      {"8-bit 128 of 0..255 is 128.502", 8, 128, 0, 255, 0, 129},
      {"8-bit 255 of 0..255 is 256, limited", 8, 255, 0, 255, 0, 255},
      {"8-bit 0 is black", 8, 0, 0, 255, 0, 0},
      {"16-bit 32767 of 0..65535", 16, 32767, 0, 65535, 0, 128},
      {"16-bit negative is black", 16, -1, 0, 65535, 0, 0},
      {"16-bit -32768 with bzero 32768", 16, -32768, 0, 65535, 32768, 0},
      {"16-bit 32767 with bzero 32768", 16, 32767, 0, 65535, 32768, 255},
      {"16-bit exact half goes down to even", 16, 1, 0, 512, 0, 0},
      {"16-bit one and a half goes up to even", 16, 3, 0, 512, 0, 2},
      {"16-bit two and a half goes down to even", 16, 5, 0, 512, 0, 2},
      {"32-bit -1 of 0..65535 is black", 32, -1, 0, 65535, 0, 0},
      {"32-bit half with a span of 3 x 512", 32, 3, 0, 1536, 0, 0},
      {"32-bit one and a half with a span of 3 x 512", 32, 9, 0, 1536, 0, 2},
      {"32-bit widest range, top", 32, kMax, kMin, kMax, 0, 255},
      {"32-bit widest range, zero is 128.00000003", 32, 0, kMin, kMax, 0, 128},
      {"32-bit extremes with bzero do not overflow", 32, kMax, kMin, kMin + 1, kMax, 255},
      {"32-bit far below with bzero", 32, kMin, kMax - 1, kMax, kMin, 0},
      {"high below low gives a falling slope", 16, 50, 100, 0, 0, 128},
      {"high equal to low computes with low + 1 (at low)", 16, 100, 100, 100, 0, 0},
      {"high equal to low computes with low + 1 (above)", 16, 101, 100, 100, 0, 255},
      {"-32 sample 128.5 of 0..255", -32, 128.5, 0, 255, 0, 129},
      {"-32 below 128 of 0..65535 is black", -32, 127.99, 0, 65535, 0, 0},
      {"-32 exact half", -32, 1.0, 0, 512, 0, 0},
      {"-32 NaN is black", -32, kNaN, 0, 65535, 0, 0},
      {"-32 +inf is white", -32, kInf, 0, 65535, 0, 255},
      {"-32 -inf is black", -32, -kInf, 0, 65535, 0, 0},
      {"-32 high equal to low", -32, 100.5, 100, 100, 0, 128},
      {"-64 huge is white", -64, 1e300, 0, 255, 0, 255},
      {"-64 huge negative is black", -64, -1e300, 0, 255, 0, 0},
      {"-64 NaN is black", -64, kNaN, 0, 255, 0, 0},
      {"-64 one and a half", -64, 3.0, 0, 512, 0, 2},
      {"-64 with bzero", -64, -1000.0, 0, 2000, 1000, 0},
      {"other bitpix is black", 24, 255, 0, 255, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scaleOne(c.bitpix, c.sample, c.low, c.high, c.bzero), c.expected) << c.name;
}

TEST(ScaledValue, ThirtyTwoBitRowPathIsTheExactQuotient) {
  // The row path divides in double; the reference rounds the exact quotient.
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::int32_t> any(kMin, kMax);
  std::uniform_int_distribution<std::int32_t> small(-5000, 5000);
  std::uniform_int_distribution<int> multiple(1, 1000);
  for (int i = 0; i < 200000; ++i) {
    std::int32_t low, high, bzero = 0, sample;
    switch (i % 3) {
      case 0:  // spans that are multiples of 512, where exact halves occur
        low = small(rng);
        high = low + 512 * multiple(rng);
        sample = low + small(rng) * 4;
        break;
      case 1:
        low = small(rng);
        high = low + multiple(rng);
        sample = low + small(rng);
        bzero = small(rng);
        break;
      default:
        low = any(rng), high = any(rng), bzero = any(rng), sample = any(rng);
    }
    const SampleScaling s(low, high, bzero);
    ASSERT_EQ(scaleOne(32, sample, low, high, bzero), scaleIntegerSample(sample, s))
        << sample << " in " << low << ".." << high << " bzero " << bzero;
  }
}

TEST(ScaledValue, RowsOfEveryLengthMatchTheOneSampleRule) {
  // Rows are done several samples at a time with a tail alone: every length
  // around those groups, with a guard byte after the row.
  struct Case {
    const char* name;
    int bitpix;
    std::int32_t low, high, bzero;
  };
  const Case cases[] = {
      {"8-bit", 8, 0, 255, 0},
      {"8-bit narrow range", 8, 100, 110, 0},
      {"16-bit with bzero", 16, -20000, 20000, 3000},
      {"16-bit narrow range", 16, -300, 300, 0},
      {"32-bit", 32, -1000, 1000, 0},
      {"-32", -32, -1000, 1000, 0},
      {"-64", -64, -1000, 1000, 0},
  };
  for (const Case& c : cases) {
    const SampleScaling s(c.low, c.high, c.bzero);
    const RowScaler scaler(sampleFormatFor(c.bitpix), s);
    for (int n = 1; n <= 13; ++n) {
      std::vector<double> values;
      for (int j = 0; j < n; ++j)
        values.push_back(c.bitpix == 8
                             ? (37 * j + 11) % 256
                             : (c.low + c.high) / 2 + (j * 97 % 23 - 11) * (c.high - c.low) / 20.0);
      const std::string bytes = test::samples(c.bitpix, values);
      const auto* src = reinterpret_cast<const std::uint8_t*>(bytes.data());
      std::vector<std::uint8_t> grey(n + 1, 0xA5);
      scaler.scaleRow(src, n, grey.data());
      for (int j = 0; j < n; ++j) {
        const int expected = c.bitpix > 0
                                 ? scaleIntegerSample(static_cast<std::int64_t>(values[j]), s)
                                 : scaleFloatSample(values[j], s);
        EXPECT_EQ(grey[j], expected) << c.name << ", length " << n << ", sample " << j;
      }
      EXPECT_EQ(grey[n], 0xA5) << c.name << ", length " << n << ": written past the row";
    }
  }
}

TEST(ScaledValue, RoundToGreyMatchesNearbyint) {
  for (double x = -3.0; x <= 260.0; x += 0.125) {
    const double r = std::nearbyint(x);
    const int expected = r < 0 ? 0 : r > 255 ? 255 : static_cast<int>(r);
    EXPECT_EQ(roundToGrey(x), expected) << x;
  }
}

TEST(SampleDecoders, BigEndian) {
  const std::uint8_t b16[] = {0x80, 0x00}, b16max[] = {0x7F, 0xFF};
  const std::uint8_t b32[] = {0xFF, 0xFF, 0xFF, 0xFE};
  const std::uint8_t f32[] = {0xC0, 0x20, 0x00, 0x00};                          // -2.5
  const std::uint8_t f64[] = {0x3F, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // 1.5
  const std::uint8_t nan32[] = {0x7F, 0xC0, 0x00, 0x00};
  EXPECT_EQ(decodeUnsigned8(b16), 0x80);
  EXPECT_EQ(decodeSigned16(b16), -32768);
  EXPECT_EQ(decodeSigned16(b16max), 32767);
  EXPECT_EQ(decodeSigned32(b32), -2);
  EXPECT_EQ(decodeFloat32(f32), -2.5);
  EXPECT_EQ(decodeFloat64(f64), 1.5);
  EXPECT_TRUE(std::isnan(decodeFloat32(nan32)));
}

// -------------------------------------------------------- AdjustDisplayRange

TEST(AdjustDisplayRange, Examples) {
  struct Case {
    const char* name;
    DisplayRange in;
    int background, brightness;
    DisplayRange expected;
  };
  const Case cases[] = {
      {"b 10 r 50 on 0..65535", {0, 65535}, 10, 50, {6554, 32768}},
      {"b 50 r 50 on 0..255 (high pushed above low)", {0, 255}, 50, 50, {128, 129}},
      {"b -20 r -20 widens", {0, 255}, -20, -20, {-51, 306}},
      {"positions 0 keep the range", {100, 4000}, 0, 0, {100, 4000}},
      {"high equal to low ends one above", {100, 100}, 0, 0, {100, 101}},
      {"low half goes to even (0.5)", {0, 50}, 1, 0, {0, 50}},
      {"low half goes to even (1.5)", {0, 150}, 1, 0, {2, 150}},
      {"brightness scales high, not the width", {1000, 2000}, 0, 50, {1000, 1001}},
      {"high half goes to even", {0, 50}, 0, 99, {0, 1}},
      {"no overflow at the 32-bit ends", {kMin, kMax}, 100, -100, {kMax - 1, kMax}},
      {"positions beyond 100 are limited", {0, 1000}, 500, 0, {1000, 1001}},
  };
  for (const Case& c : cases) {
    const DisplayRange r = AdjustDisplayRange(c.in, c.background, c.brightness);
    EXPECT_EQ(r.low, c.expected.low) << c.name;
    EXPECT_EQ(r.high, c.expected.high) << c.name;
  }
}

// -------------------------------------------------------------- auto-range

std::array<std::int32_t, 256> counts(std::initializer_list<std::pair<int, int>> bins) {
  std::array<std::int32_t, 256> h{};
  for (auto [bin, n] : bins) h[bin] = n;
  return h;
}

TEST(AutoRange, Thresholds) {
  struct Case {
    const char* name;
    std::array<std::int32_t, 256> histogram;
    int background, brightness;
  };
  const DisplayRange range{0, 65535};
  const Case cases[] = {
      {"low bin with 101 of 10000 counts", counts({{5, 101}}), 2, 98},
      {"100 of 10000 is not a low bin (but the high bin)", counts({{5, 100}}), 0, 98},
      {"high bin with 3 of 10000 counts", counts({{250, 3}}), 0, 2},
      {"2 of 10000 is not a high bin", counts({{250, 2}}), 0, 0},
      {"bin 0 is never the low bin", counts({{0, 9000}}), 0, 100},
      {"bins 0 and 7 heavy: low bin 7", counts({{0, 5000}, {7, 5000}}), 3, 97},
      {"low bin 32 gives 12", counts({{32, 200}}), 12, 88},
      {"low bin 96 gives 38", counts({{96, 200}}), 38, 62},
      {"high bin 224 gives 12", counts({{10, 9000}, {224, 10}}), 4, 12},
      {"no counts at all", counts({}), 0, 0},
  };
  for (const Case& c : cases) {
    const ScrollPositions p = autoRangePositions(c.histogram, 10000, range);
    EXPECT_EQ(p.background, c.background) << c.name;
    EXPECT_EQ(p.brightness, c.brightness) << c.name;
  }
}

TEST(AutoRange, BrightnessFromZeroIsTheSimpleFormula) {
  for (std::int32_t high : {255, 65535, 3}) {
    for (int bin = 0; bin < 256; ++bin) {
      const auto h = counts({{bin, 100}});
      const int simple = static_cast<int>(std::nearbyint((256.0 - bin) * 100 / 256));
      EXPECT_EQ(autoRangePositions(h, 100, DisplayRange{0, high}).brightness, simple)
          << "bin " << bin << " high " << high;
    }
  }
}

TEST(AutoRange, BrightnessMapsTheHighBinLevelToWhite) {
  struct Case {
    const char* name;
    DisplayRange range;
    int highBin;
    int brightness;
  };
  const Case cases[] = {
      // 100 (28370 - 5593) (256 - 23) / (256 x 28370) = 73.07; the plain
      // formula (256 - 23) x 100 / 256 would give 91.
      {"survey cut 5593..28370, high bin 23", {5593, 28370}, 23, 73},
      {"survey cut, no high bin", {5593, 28370}, 256, 0},
      {"high not above 0 keeps the plain formula", {-1000, 0}, 224, 12},
      {"limited to 100", {-1000, 10}, 0, 100},
      {"limited to -100 (DATAMIN above DATAMAX)", {50, 10}, 0, -100},
  };
  for (const Case& c : cases) {
    const auto h = counts({{c.highBin < 256 ? c.highBin : 0, c.highBin < 256 ? 100 : 0}});
    EXPECT_EQ(autoRangePositions(h, 100, c.range).brightness, c.brightness) << c.name;
  }
}

// ------------------------------------------------------------ whole loads

class LoadTest : public ::testing::Test {
 protected:
  std::string file(const std::string& bytes) {
    return dir.write("f" + std::to_string(files++) + ".fits", bytes);
  }
  void load(const std::string& path) { LoadFitsImage(path, state, display, controls); }
  int grey(int x, int y) const { return display.picture().row(y)[x]; }

  test::TempDir dir;
  int files = 0;
  FitsState state;
  HeadlessDisplay display;
  FakeViewerControls controls;
};

TEST_F(LoadTest, TwoByTwoHasFitsRowZeroAtTheBottom) {
  controls.north_arrow = false;
  load(file(imageFile(8, 2, 2, {0, 0, 255, 255})));
  ASSERT_EQ(display.picture().width(), 2);
  ASSERT_EQ(display.picture().height(), 2);
  EXPECT_EQ(grey(0, 0), 255);
  EXPECT_EQ(grey(1, 0), 255);
  EXPECT_EQ(grey(0, 1), 0);
  EXPECT_EQ(grey(1, 1), 0);
}

TEST_F(LoadTest, RenderSetsWindowCaptionRangeAndEndSteps) {
  controls.north_arrow = true;
  state.displayRange = {7, 9};
  const std::string path = file(imageFile(16, 64, 48, std::vector<double>(64 * 48, 0)));
  load(path);
  EXPECT_EQ(display.caption(), path.substr(path.rfind('/') + 1));
  EXPECT_EQ(display.clientWidth(), 64);
  EXPECT_EQ(display.clientHeight(), 48);
  EXPECT_EQ(display.pictureWidth(), 64);
  EXPECT_EQ(display.pictureHeight(), 48);
  EXPECT_EQ(state.displayRange.low, 0);
  EXPECT_EQ(state.displayRange.high, 65535);
  EXPECT_TRUE(controls.eight_bit_enabled);
  EXPECT_EQ(display.repaints(), 1);
  EXPECT_EQ(display.beeps(), 0);
  EXPECT_EQ(grey(20, 20), 255) << "north arrow shaft";
  EXPECT_EQ(grey(40, 40), 0);

  controls.north_arrow = false;
  load(path);
  EXPECT_EQ(grey(20, 20), 0) << "no north arrow when unticked";
}

TEST_F(LoadTest, ScrollPositionsAdjustTheRange) {
  controls.background_position = 10;
  controls.brightness_position = 50;
  load(file(imageFile(32, 3, 1, {6554, 19661, 32768})));
  EXPECT_EQ(state.displayRange.low, 6554);
  EXPECT_EQ(state.displayRange.high, 32768);
  EXPECT_EQ(grey(0, 0), 0);
  EXPECT_EQ(grey(1, 0), 128);
  EXPECT_EQ(grey(2, 0), 255);
}

TEST_F(LoadTest, SizeLimits) {
  struct Case {
    const char* name;
    int bitpix;
    int naxis1;
    bool refused;
  };
  const Case cases[] = {
      {"8-bit 40000", 8, 40000, false},         {"8-bit 40001", 8, 40001, true},
      {"16-bit 20000", 16, 20000, false},       {"16-bit 20001", 16, 20001, true},
      {"32-bit 10000", 32, 10000, false},       {"32-bit 10001", 32, 10001, true},
      {"-32 10000", -32, 10000, false},         {"-32 10001", -32, 10001, true},
      {"-64 5000", -64, 5000, false},           {"-64 5001", -64, 5001, true},
      {"other bitpix 40000", 24, 40000, false}, {"bitpix 0, 40001", 0, 40001, true},
  };
  for (const Case& c : cases) {
    HeadlessDisplay d;
    FakeViewerControls k;
    FitsState s;
    LoadFitsImage(file(imageHeader(c.bitpix, c.naxis1, 2)), s, d, k);
    EXPECT_EQ(d.beeps(), c.refused ? 1 : 0) << c.name;
    EXPECT_EQ(k.eight_bit_calls, 1) << c.name;
    EXPECT_EQ(d.repaints(), 1) << c.name;
    if (c.refused) {
      ASSERT_EQ(d.paintedTexts().size(), 1u) << c.name;
      EXPECT_EQ(d.paintedTexts()[0], "Too large FITS file !!!!!") << c.name;
      EXPECT_EQ(s.header.bitpix, 8) << c.name;
      EXPECT_FALSE(k.eight_bit_enabled) << c.name;
      EXPECT_EQ(d.clientWidth(), 407) << c.name << ": window not resized";
      EXPECT_EQ(d.picture().width(), 385) << c.name << ": the painted white picture";
    } else {
      EXPECT_TRUE(d.paintedTexts().empty()) << c.name;
      EXPECT_EQ(d.picture().width(), c.naxis1) << c.name;
      EXPECT_EQ(d.picture().height(), 2) << c.name;
      EXPECT_EQ(k.eight_bit_enabled, c.bitpix != 8) << c.name;
    }
  }
}

TEST_F(LoadTest, RefusedLoadKeepsThePreviousPicture) {
  load(file(imageFile(8, 4, 4, std::vector<double>(16, 255))));
  load(file(imageHeader(16, 20001, 1)));
  EXPECT_EQ(display.picture().width(), 4);
  EXPECT_EQ(display.paintedTexts().back(), "Too large FITS file !!!!!");
}

TEST_F(LoadTest, PictureBeyondMemoryIsRefusedAsTooLarge) {
  // 40000 x 2e9 pixels: 240 TB of raster, whatever the machine has.
  for (bool histogramPass : {false, true}) {
    HeadlessDisplay d;
    FakeViewerControls k;
    FitsState s;
    s.histogram[3] = 99;
    const std::string path = file(imageHeader(8, 40000, 2000000000));
    if (histogramPass)
      AutoRangeFitsImage(path, s, d, k);
    else
      LoadFitsImage(path, s, d, k);
    const char* pass = histogramPass ? "histogram pass" : "render pass";
    ASSERT_EQ(d.paintedTexts().size(), 1u) << pass;
    EXPECT_EQ(d.paintedTexts()[0], "Too large FITS file !!!!!") << pass;
    EXPECT_EQ(d.beeps(), 1) << pass;
    EXPECT_EQ(s.header.bitpix, 8) << pass;
    EXPECT_FALSE(k.eight_bit_enabled) << pass;
    EXPECT_EQ(d.clientWidth(), 407) << pass;
    EXPECT_EQ(d.repaints(), 1) << pass;
    if (histogramPass) {
      EXPECT_EQ(s.histogram[3], 0) << pass;
    }
  }
}

TEST_F(LoadTest, FilesThatCannotBeLoaded) {
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", (dir.path() / "missing.fits").string()},
      {"header without END",
       file(test::cards({fixedCard("SIMPLE", "T"), fixedCard("BITPIX", 16)}))},
      {"empty file", file("")},
  };
  for (const Case& c : cases) {
    HeadlessDisplay d;
    FakeViewerControls k;
    FitsState s;
    LoadFitsImage(c.path, s, d, k);
    EXPECT_EQ(d.beeps(), 1) << c.name;
    ASSERT_EQ(d.paintedTexts().size(), 1u) << c.name;
    EXPECT_EQ(d.paintedTexts()[0], "Error loading FITS file !") << c.name;
    EXPECT_EQ(d.caption(), c.path.substr(c.path.rfind('/') + 1)) << c.name;
    EXPECT_EQ(k.eight_bit_calls, 0) << c.name << ": nothing more";
    EXPECT_EQ(d.repaints(), 0) << c.name;
  }
}

TEST_F(LoadTest, ShortFileRepeatsTheLastBytesRead) {
  controls.north_arrow = false;
  // 4 x 3 pixels; the data stop after one and a half rows.
  const std::string bytes = imageHeader(8, 4, 3) + test::samples(8, {10, 20, 30, 40, 50, 60});
  load(file(bytes));
  ASSERT_EQ(display.picture().height(), 3);
  const int expected[3][4] = {{50, 60, 30, 40}, {50, 60, 30, 40}, {10, 20, 30, 40}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(grey(x, y), expected[y][x]) << x << "," << y;
}

TEST_F(LoadTest, NaNSamplesAreBlackAndCountInBinZero) {
  for (int bitpix : {-32, -64}) {
    controls.background_position = controls.brightness_position = 0;
    const std::string path = file(imageFile(bitpix, 2, 1, {kNaN, 65535}));
    load(path);
    EXPECT_EQ(display.beeps(), 0) << bitpix;
    EXPECT_EQ(grey(0, 0), 0) << bitpix;
    EXPECT_EQ(grey(1, 0), 255) << bitpix;
    AutoRangeFitsImage(path, state, display, controls);
    EXPECT_EQ(state.histogram[0], 1) << bitpix;
    EXPECT_EQ(state.histogram[255], 1) << bitpix;
  }
}

TEST_F(LoadTest, DataminEqualToDatamax) {
  const std::string path = file(
      imageFile(16, 3, 1, {99, 100, 101}, {fixedCard("DATAMIN", 100), fixedCard("DATAMAX", 100)}));
  AutoRangeFitsImage(path, state, display, controls);
  EXPECT_EQ(display.beeps(), 0);
  EXPECT_EQ(state.histogram[0], 2);
  EXPECT_EQ(state.histogram[255], 1);
  load(path);
  EXPECT_EQ(state.displayRange.low, 100);
  EXPECT_EQ(state.displayRange.high, 101);
}

TEST_F(LoadTest, OtherBitpixIsBlackWithAllCountsInBinZero) {
  for (int bitpix : {24, 0, -16}) {
    const std::string path = file(imageFile(bitpix, 3, 2, {}) + std::string(100, '\x7f'));
    load(path);
    EXPECT_EQ(display.beeps(), 0) << bitpix;
    ASSERT_EQ(display.picture().width(), 3) << bitpix;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(grey(x, y), 0) << bitpix;
    AutoRangeFitsImage(path, state, display, controls);
    EXPECT_EQ(state.histogram[0], 6) << bitpix;
  }
}

// Files whose header gives no pixel to read (an axis of length 0 or below,
// up to NAXIS) or samples that are not read (BITPIX 64) are refused with a
// text that says why, in both passes; nothing is decoded. An axis past NAXIS
// does not count.
TEST_F(LoadTest, FilesWithoutPixelsToReadAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;  // nullptr: loaded
  };
  const std::string row = std::string(40, '\x7f');
  const Case cases[] = {
      {"NAXIS1 = 0", imageFile(16, 0, 5, {1, 2, 3}), kEmptyAxisNoImage},
      {"NAXIS2 = 0", imageFile(16, 5, 0, {1, 2, 3}), kEmptyAxisNoImage},
      {"NAXIS1 negative", imageFile(16, -3, 4, {1, 2, 3}), kEmptyAxisNoImage},
      {"NAXIS2 hugely negative", imageFile(16, 4, -2147483647, {1, 2, 3}), kEmptyAxisNoImage},
      {"NAXIS3 = 0 of three",
       test::header({fixedCard("SIMPLE", "T"), fixedCard("BITPIX", 16), fixedCard("NAXIS", 3),
                     fixedCard("NAXIS1", 2), fixedCard("NAXIS2", 2), fixedCard("NAXIS3", 0)}) +
           row,
       kEmptyAxisNoImage},
      {"NAXIS2 = 0 past NAXIS = 1",
       test::header({fixedCard("SIMPLE", "T"), fixedCard("BITPIX", 16), fixedCard("NAXIS", 1),
                     fixedCard("NAXIS1", 2), fixedCard("NAXIS2", 0)}) +
           row,
       nullptr},
      {"BITPIX 64", imageFile(64, 3, 2, {}) + row, kSixtyFourBitNotRead},
  };
  for (const Case& c : cases) {
    const std::string path = file(c.bytes);
    for (const bool histogram : {false, true}) {
      HeadlessDisplay d;
      FakeViewerControls k;
      FitsState s;
      const std::string what = std::string(c.name) + (histogram ? ", histogram" : ", render");
      if (histogram)
        AutoRangeFitsImage(path, s, d, k);
      else
        LoadFitsImage(path, s, d, k);
      if (c.text == nullptr) {
        EXPECT_EQ(d.beeps(), 0) << what;
        continue;
      }
      EXPECT_EQ(d.beeps(), 1) << what;
      ASSERT_EQ(d.paintedTexts().size(), 1u) << what;
      EXPECT_EQ(d.paintedTexts()[0], c.text) << what;
      EXPECT_EQ(s.histogram[0], 0) << what << ": nothing counted";
      EXPECT_EQ(k.eight_bit_calls, 0) << what << ": nothing more";
    }
  }
}

TEST_F(LoadTest, HistogramCountsScaledValuesOfTheUnadjustedRange) {
  controls.background_position = 50;  // not used by the histogram pass
  std::vector<double> values(100, 0);
  for (int i = 0; i < 30; ++i) values[i] = 128;  // 8-bit 128 scales to 129
  AutoRangeFitsImage(file(imageFile(8, 10, 10, values)), state, display, controls);
  EXPECT_EQ(state.histogram[129], 30);
  EXPECT_EQ(state.histogram[0], 70);
  EXPECT_EQ(controls.scroll_calls, 1);
  EXPECT_EQ(controls.background_position, 50);  // round(129 x 100 / 256) = 50.4
  EXPECT_EQ(controls.brightness_position, 50);  // (256 - 129) x 100 / 256 = 49.6
  EXPECT_TRUE(display.picture().empty()) << "the histogram pass draws no picture";
}

TEST_F(LoadTest, HistogramOfEveryFormatCountsEachSampleOnce) {
  // Rows of 7 samples: groups and a tail in each row; every sample counted by
  // the one-sample rule of the range the scan sets.
  for (int bitpix : {8, 16, 32, -32, -64}) {
    const std::int32_t high = bitpix == 8 ? 255 : 65535;
    std::vector<double> values;
    for (int k = 0; k < 21; ++k)
      values.push_back(bitpix == 8 ? k * 12 : (k - 10) * 3000 + 0.25 * (bitpix < 0));
    AutoRangeFitsImage(file(imageFile(bitpix, 7, 3, values)), state, display, controls);
    std::array<std::int32_t, 256> expected{};
    const SampleScaling s(0, high, 0);
    for (double v : values)
      ++expected[bitpix > 0 ? scaleIntegerSample(static_cast<std::int64_t>(v), s)
                            : scaleFloatSample(v, s)];
    for (int bin = 0; bin < 256; ++bin)
      EXPECT_EQ(state.histogram[bin], expected[bin]) << "BITPIX " << bitpix << ", bin " << bin;
  }
}

TEST_F(LoadTest, AutoRangeOnAFileThatCannotBeOpenedUsesThePreviousCounts) {
  state.header.naxis1 = state.header.naxis2 = 100;
  state.histogram[40] = 200;
  AutoRangeFitsImage((dir.path() / "missing").string(), state, display, controls);
  EXPECT_EQ(display.paintedTexts().at(0), "Error loading FITS file !");
  EXPECT_EQ(controls.background_position, 16);  // 40 x 100 / 256 = 15.6
}

TEST_F(LoadTest, SurveyCutWithDataminShowsADarkSky) {
  // A noisy sky of 6400..6600 with faint stars at 7639 (bin 23), DATAMIN 5593,
  // DATAMAX 28370: the auto-range must map the sky to black and the stars to
  // nearly white, not everything to white.
  std::vector<double> values(100 * 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) values[y * 100 + x] = 6400 + (x * 7 + y * 13) % 201;
  for (int i = 0; i < 20; ++i) values[i * 497 % 10000] = 7639;
  const std::string path = file(
      imageFile(16, 100, 100, values, {fixedCard("DATAMIN", 5593), fixedCard("DATAMAX", 28370)}));
  AutoRangeFitsImage(path, state, display, controls);
  EXPECT_EQ(controls.background_position, 4);
  EXPECT_EQ(controls.brightness_position, 73);
  load(path);
  long sum = 0;
  int sky = 0;
  for (int i = 0; i < 10000; ++i) {
    const int x = i % 100, y = 99 - i / 100;
    if (values[i] == 7639) {
      EXPECT_GT(grey(x, y), 240) << "star at " << i;
    } else {
      sum += grey(x, y);
      ++sky;
    }
  }
  EXPECT_LT(sum / sky, 20) << "mean sky level";
}

// ------------------------------------------------- rows, threads, short files

// What reading the rows one after the other through one row buffer gives:
// each row takes what the data still hold (fewer bytes at the end, none after
// it) over what the buffer held. The picture (top row first) and the counts
// of its grey levels, by the one-sample rule of range.
struct Expected {
  std::vector<std::uint8_t> picture;
  std::array<std::int32_t, 256> histogram{};
};
Expected rowByRow(int bitpix, int width, int height, const std::string& data, DisplayRange range) {
  const int bytes = std::abs(bitpix) / 8;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * bytes;
  std::vector<std::uint8_t> buffer(rowBytes, 0);
  const SampleScaling s(range.low, range.high, 0);
  Expected e;
  e.picture.resize(static_cast<std::size_t>(width) * height);
  std::size_t at = 0;
  for (int i = 0; i < height; ++i) {
    const std::size_t n = std::min(rowBytes, data.size() - at);
    std::memcpy(buffer.data(), data.data() + at, n);
    at += n;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = buffer.data() + static_cast<std::size_t>(x) * bytes;
      std::uint8_t g = 0;
      switch (bitpix) {
        case 8:
          g = scaleIntegerSample(decodeUnsigned8(p), s);
          break;
        case 16:
          g = scaleIntegerSample(decodeSigned16(p), s);
          break;
        case 32:
          g = scaleIntegerSample(decodeSigned32(p), s);
          break;
        case -32:
          g = scaleFloatSample(decodeFloat32(p), s);
          break;
        default:
          g = scaleFloatSample(decodeFloat64(p), s);
          break;
      }
      e.picture[static_cast<std::size_t>(height - 1 - i) * width + x] = g;
      ++e.histogram[g];
    }
  }
  return e;
}

// The pixel bytes of the 24-bit BMP file of a grey picture (top row first):
// rows bottom-up, blue = green = red, each padded with zeros to 4 bytes.
std::string bmpPixels(const std::vector<std::uint8_t>& grey, int width, int height) {
  const std::size_t rowBytes = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
  std::string out(rowBytes * static_cast<std::size_t>(height), '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.replace(rowBytes * static_cast<std::size_t>(height - 1 - y) + 3 * x, 3, 3,
                  static_cast<char>(grey[static_cast<std::size_t>(y) * width + x]));
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The row threads for one test, set back to the machine's rule after it.
class RowThreads {
 public:
  explicit RowThreads(unsigned n) { setRowThreads(n); }
  ~RowThreads() { setRowThreads(0); }
};

// Large, short and odd-sized files of every format, rendered and counted on
// one thread and on all of them (every block shared out, also for small
// files): the same picture and counters, those of reading row by row, and
// the BMP file written while the rows are made holds that picture.
TEST_F(LoadTest, RowsAreTheSameOnOneThreadAndOnAll) {
  struct Case {
    const char* name;
    int bitpix, width, height;
    std::size_t rowsHeld;    // whole rows of data in the file
    std::size_t extraBytes;  // and bytes of the next row
  };
  const Case cases[] = {
      {"one pixel", 8, 1, 1, 1, 0},
      {"odd size, 8-bit", 8, 7, 13, 13, 0},
      {"odd size, 16-bit", 16, 1001, 37, 37, 0},
      {"odd size, -64", -64, 333, 101, 101, 0},
      {"large 16-bit, threaded by size", 16, 2400, 2000, 2000, 0},
      {"large 32-bit, threaded by size", 32, 1500, 1600, 1600, 0},
      {"large -32, threaded by size", -32, 1201, 1999, 1999, 0},
      {"short 16-bit, ends inside a row", 16, 2400, 2000, 1234, 1001},
      {"short -32, ends at a row's end", -32, 701, 300, 150, 0},
      {"short 8-bit, ends inside row 0", 8, 50, 40, 0, 17},
      {"short 32-bit, no data at all", 32, 9, 1000, 0, 0},
      {"short 8-bit, one byte of row 1", 8, 5, 3, 1, 1},
  };
  const unsigned all = std::max(2u, std::thread::hardware_concurrency());
  controls.north_arrow = false;
  for (const Case& c : cases) {
    const int bytes = std::abs(c.bitpix) / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(c.width) * bytes;
    std::string data(c.rowsHeld * rowBytes + c.extraBytes, '\0');
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < data.size(); i += bytes) {
      seed = seed * 1664525u + 1013904223u;
      const double v = c.bitpix == 8  ? seed >> 24
                       : c.bitpix < 0 ? ((seed >> 8) % 70000) / 1.37
                                      : (seed >> 8) % 65536;
      std::memcpy(&data[i], test::samples(c.bitpix, {v}).data(),
                  std::min<std::size_t>(bytes, data.size() - i));
    }
    const bool whole = c.rowsHeld == static_cast<std::size_t>(c.height);
    const std::string path = file(imageHeader(c.bitpix, c.width, c.height) +
                                  (whole ? test::padToBlock(data, '\0') : data));
    std::vector<std::uint8_t> pictures[2];
    std::array<std::int32_t, 256> histograms[2];
    std::string bmps[2];
    for (int run = 0; run < 2; ++run) {
      RowThreads threads(run == 0 ? 1 : all);
      controls.background_position = controls.brightness_position = 0;
      const std::string bmp = (dir.path() / "streamed.bmp").string();
      display.streamBmpTo(bmp);
      load(path);
      EXPECT_TRUE(display.saveBmp().ok()) << c.name;
      bmps[run] = readFile(bmp);
      const Raster& p = display.picture();
      ASSERT_EQ(p.width(), c.width) << c.name;
      ASSERT_EQ(p.height(), c.height) << c.name;
      for (int y = 0; y < c.height; ++y)
        pictures[run].insert(pictures[run].end(), p.row(y), p.row(y) + c.width);
      AutoRangeFitsImage(path, state, display, controls);
      histograms[run] = state.histogram;
    }
    const Expected e = rowByRow(c.bitpix, c.width, c.height, data, state.displayRange);
    EXPECT_TRUE(pictures[0] == e.picture) << c.name << ": one thread";
    EXPECT_TRUE(pictures[1] == e.picture) << c.name << ": " << all << " threads";
    EXPECT_EQ(histograms[0], e.histogram) << c.name << ": one thread";
    EXPECT_EQ(histograms[1], e.histogram) << c.name << ": " << all << " threads";
    const std::string pixels = bmpPixels(e.picture, c.width, c.height);
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(bmps[run].size(), 54 + pixels.size()) << c.name << ", run " << run;
      EXPECT_TRUE(bmps[run].compare(54, std::string::npos, pixels) == 0)
          << c.name << ": BMP rows, run " << run;
    }
  }
}

// The streamed BMP file is the one writeBmp makes of the picture shown: with
// the north arrow drawn after the rows (its rows put again), and for a load
// that is refused (the old picture with the message painted on it).
TEST_F(LoadTest, StreamedBmpIsThePictureShown) {
  const std::string streamed = (dir.path() / "streamed.bmp").string();
  const std::string whole = (dir.path() / "whole.bmp").string();
  std::vector<double> values(std::size_t{1203} * 2001);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i * 7919 % 30011);
  const std::string large = file(imageFile(16, 1203, 2001, values, {}));
  const std::string tooWide = file(imageHeader(16, 20001, 2) + std::string(5760, '\0'));
  controls.north_arrow = true;
  for (const unsigned threads : {1u, std::max(2u, std::thread::hardware_concurrency())}) {
    RowThreads set(threads);
    for (const std::string& path : {large, tooWide}) {
      display.streamBmpTo(streamed);
      load(path);
      ASSERT_TRUE(display.saveBmp().ok());
      ASSERT_TRUE(writeBmp(display.picture(), whole).ok());
      EXPECT_TRUE(readFile(streamed) == readFile(whole))
          << threads << " threads, " << (path == large ? "large file" : "refused file");
    }
    EXPECT_EQ(display.beeps(), static_cast<int>(threads == 1 ? 1 : 2)) << "the refused file";
  }
  // The arrow is there to be put again: without it the file differs.
  controls.north_arrow = false;
  display.streamBmpTo(whole);
  load(large);
  ASSERT_TRUE(display.saveBmp().ok());
  display.streamBmpTo(streamed);
  controls.north_arrow = true;
  load(large);
  ASSERT_TRUE(display.saveBmp().ok());
  EXPECT_FALSE(readFile(streamed) == readFile(whole));
}

// The read system calls this process has made so far, or -1 where the
// kernel does not tell.
long long readCalls() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (f == nullptr) return -1;
  long long n = -1;
  char line[128];
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "syscr: %lld", &n) == 1) break;
  std::fclose(f);
  return n;
}

// A file of a few kilobytes that declares a vast image: the rows past its end
// repeat the tail row without a read each.
TEST_F(LoadTest, TinyFileOfAVastImageIsDoneWithAFewReads) {
  if (readCalls() < 0) GTEST_SKIP() << "no /proc/self/io";
  controls.north_arrow = false;
  // 8-bit rows of 1 sample, 500 000 000 declared, 100 held.
  std::string data;
  for (int i = 0; i < 100; ++i) data += static_cast<char>(i < 99 ? 10 : 200);
  const std::string counted = file(imageHeader(8, 1, 500000000) + data);
  long long before = readCalls();
  AutoRangeFitsImage(counted, state, display, controls);
  EXPECT_LT(readCalls() - before, 100) << "reads of the histogram pass";
  const SampleScaling s(state.displayRange.low, state.displayRange.high, 0);
  EXPECT_EQ(state.histogram[scaleIntegerSample(10, s)], 99);
  EXPECT_EQ(state.histogram[scaleIntegerSample(200, s)], 500000000 - 99);

  // 16-bit rows of 3 samples, 2 000 000 declared (an 8 MB picture), the data
  // ending after one sample of row 2.
  const std::string rendered =
      file(imageHeader(16, 3, 2000000) + test::samples(16, {1, 2, 3, 4, 5, 6, 7}));
  before = readCalls();
  load(rendered);
  EXPECT_LT(readCalls() - before, 100) << "reads of the render pass";
  const Raster& p = display.picture();
  ASSERT_EQ(p.height(), 2000000);
  const SampleScaling r(state.displayRange.low, state.displayRange.high, 0);
  const int tail[3] = {scaleIntegerSample(7, r), scaleIntegerSample(5, r),
                       scaleIntegerSample(6, r)};
  int wrong = 0;
  for (int y = 0; y < p.height() - 2; ++y)
    for (int x = 0; x < 3; ++x) wrong += p.row(y)[x] != tail[x];
  EXPECT_EQ(wrong, 0) << "every row past the end: 7 over the rest of row 1";
  EXPECT_EQ(p.row(p.height() - 2)[0], scaleIntegerSample(4, r));
  EXPECT_EQ(p.row(p.height() - 1)[2], scaleIntegerSample(3, r));
}

}  // namespace
}  // namespace vv
