/*
 * Checks the shrinking of a raster by box averages, from the spans that divide an axis up to whole
 * grey and colour pictures. Small hand-made rasters have their expected levels written out, and
 * larger or uneven ones are compared with boxMean, a plain sum over the box that boxSpanOf gives.
 * Because boxMean takes its boxes from the library, the BoxSpan test has to hold for those
 * comparisons to mean anything. The last tests compare thread counts and cover empty and oversized
 * requests.
 */
#include "fits/box_average.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fits/parallel_rows.h"
#include "fits/raster.h"

namespace {

// A grey raster whose level at (x, y) is level(x, y).
template <typename F>
vv::Raster greyRaster(int width, int height, F level) {
  // The level is cut to a byte, so a function that can pass 255 has to reduce its result itself,
  // as the callers with % 256 do.
  vv::Raster r(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) r.setPixel(x, y, static_cast<std::uint8_t>(level(x, y)));
  return r;
}

// The mean of the source box by the definition, halves up.
int boxMean(const vv::Raster& source, int x, int y, int width, int height, int channel) {
  // The target index and size along each axis give the half-open range of source columns and rows
  // that the pixel covers.
  const vv::BoxSpan cols = vv::boxSpanOf(x, width, source.width());
  const vv::BoxSpan rows = vv::boxSpanOf(y, height, source.height());
  long long sum = 0, n = 0;
  for (int r = rows.first; r < rows.end; ++r)
    for (int c = cols.first; c < cols.end; ++c, ++n)
      sum += source.row(r)[c * source.bytesPerPixel() + channel];
  // Adding half the count before the whole-number division rounds halves up: levels 1 and 2 give
  // (3 + 1) / 2 = 2, while a sum of 4 over three pixels gives (4 + 1) / 3 = 1.
  return static_cast<int>((sum + n / 2) / n);
}

TEST(BoxSpan, SpansTileTheSourceOnce) {
  struct Case {
    const char* name;
    int target, source;
  } cases[] = {{"halves", 100, 200}, {"odd source", 192, 385}, {"by 8", 2500, 20000},
               {"one pixel", 1, 7},  {"same size", 9, 9},      {"just smaller", 6, 7}};
  for (const Case& c : cases) {
    // Where the next span has to start. Comparing it with each first finds gaps and overlaps, and
    // its last value must be the source size, so no pixel at the end is dropped.
    int next = 0;
    for (int i = 0; i < c.target; ++i) {
      const vv::BoxSpan s = vv::boxSpanOf(i, c.target, c.source);
      EXPECT_EQ(s.first, next) << c.name << " at " << i;
      EXPECT_GT(s.end, s.first) << c.name << " at " << i;
      next = s.end;
    }
    EXPECT_EQ(next, c.source) << c.name;
  }
}

TEST(BoxAverage, MeanOfEachBlockNotItsCorner) {
  // One bright pixel in every 4 x 4 block: decimation would show every block
  // black or every block white; the mean shows each block at 255/16.
  const vv::Raster source =
      greyRaster(16, 8, [](int x, int y) { return x % 4 == 1 && y % 4 == 2 ? 255 : 0; });
  // Each target pixel covers 4 x 4 source pixels with one of 255 among them: (255 + 8) / 16 = 16
  // in whole numbers.
  const vv::Raster shrunk = vv::boxAveraged(source, 4, 2);
  ASSERT_EQ(shrunk.width(), 4);
  ASSERT_EQ(shrunk.height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(shrunk.redAt(x, y), 16) << x << "," << y;  // 15.94 -> 16
}

TEST(BoxAverage, HalvesRoundUp) {
  // 1 and 2 in a block of two: 1.5 shows as 2.
  const vv::Raster source = greyRaster(2, 1, [](int x, int) { return x + 1; });
  EXPECT_EQ(vv::boxAveraged(source, 1, 1).redAt(0, 0), 2);
}

TEST(BoxAverage, UnevenRatiosAndOneAxisAndColour) {
  const vv::Raster grey = greyRaster(37, 23, [](int x, int y) { return (x * 7 + y * 13) % 256; });
  // The three channels follow different patterns, so a mean that mixed channels or stepped by the
  // wrong pixel size would differ from boxMean.
  vv::Raster colourPixels(37, 23, vv::PixelKind::colour);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      colourPixels.setPixel(x, y, static_cast<std::uint8_t>(x * 6),
                            static_cast<std::uint8_t>(y * 11),
                            static_cast<std::uint8_t>((x * y) % 256));
  const vv::Raster& colour = colourPixels;
  struct Case {
    const char* name;
    int width, height;
  } cases[] = {
      {"uneven both", 10, 7}, {"columns only", 9, 23}, {"rows only", 37, 5}, {"to one", 1, 1}};
  for (const vv::Raster* source : {&grey, &colour})
    for (const Case& c : cases) {
      const vv::Raster shrunk = vv::boxAveraged(*source, c.width, c.height);
      // Kind and size are asserted first because the loops below index the shrunk rows by them.
      ASSERT_EQ(shrunk.colour(), source->colour()) << c.name;
      ASSERT_EQ(shrunk.width(), c.width) << c.name;
      ASSERT_EQ(shrunk.height(), c.height) << c.name;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          for (int ch = 0; ch < source->bytesPerPixel(); ++ch)
            ASSERT_EQ(shrunk.row(y)[x * source->bytesPerPixel() + ch],
                      boxMean(*source, x, y, c.width, c.height, ch))
                << c.name << " colour " << source->colour() << " at " << x << "," << y
                << " channel " << ch;
    }
}

TEST(BoxAverage, SameOnOneAndOnFourThreads) {
  // Large enough for many blocks of rows.
  const vv::Raster source =
      greyRaster(1500, 1200, [](int x, int y) { return (x * 31 + y * 17 + x * y) % 256; });
  // The thread count is a setting outside the call, so it is set before each run and put to 0
  // before the first assertion, which could leave the test early.
  vv::setRowThreads(1);
  const vv::Raster one = vv::boxAveraged(source, 187, 150);
  vv::setRowThreads(4);
  const vv::Raster four = vv::boxAveraged(source, 187, 150);
  vv::setRowThreads(0);
  ASSERT_EQ(one.byteSize(), four.byteSize());
  EXPECT_EQ(std::vector<std::uint8_t>(one.data(), one.data() + one.byteSize()),
            std::vector<std::uint8_t>(four.data(), four.data() + four.byteSize()));
  // Two runs can agree and both be wrong, so one pixel is also held against the definition.
  EXPECT_EQ(one.redAt(10, 10), boxMean(source, 10, 10, 187, 150, 0));
}

TEST(BoxAverage, EmptyAndLargerSizes) {
  EXPECT_TRUE(vv::boxAveraged(vv::Raster(), 3, 3).empty());
  const vv::Raster source = greyRaster(4, 4, [](int x, int) { return x * 10; });
  EXPECT_TRUE(vv::boxAveraged(source, 0, 3).empty());
  // A size beyond the source's keeps the source's along that axis.
  const vv::Raster same = vv::boxAveraged(source, 9, 2);
  EXPECT_EQ(same.width(), 4);
  EXPECT_EQ(same.height(), 2);
  // Rows of this raster are alike, so halving the height changes no level and column 3 keeps 3 x
  // 10 = 30.
  EXPECT_EQ(same.redAt(3, 1), 30);
}

}  // namespace
