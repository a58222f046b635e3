#include "fits/raster.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "fits/headless_display.h"

namespace vv {
namespace {

TEST(Raster, RowsArePaddedAndStartBlack) {
  struct Case {
    int width, height;
    std::size_t stride;
  };
  for (const Case c : {Case{1, 1, 4}, Case{3, 2, 4}, Case{4, 1, 4}, Case{5, 3, 8}}) {
    Raster r(c.width, c.height);
    EXPECT_EQ(r.stride(), c.stride) << c.width;
    EXPECT_EQ(r.byteSize(), c.stride * c.height) << c.width;
    for (std::size_t i = 0; i < r.byteSize(); ++i)
      ASSERT_EQ(r.data()[i], 0) << c.width << " at " << i;
    r.fill(200);
    for (int y = 0; y < c.height; ++y)
      for (std::size_t i = 0; i < r.stride(); ++i)
        EXPECT_EQ(r.row(y)[i], i < 1u * c.width ? 200 : 0)
            << c.width << " row " << y << " byte " << i;
  }
}

TEST(Raster, EmptyAndTooLarge) {
  EXPECT_TRUE(Raster(0, 5).empty());
  EXPECT_TRUE(Raster(5, -1).empty());
  EXPECT_EQ(Raster(-3, 4).byteSize(), 0u);
  EXPECT_FALSE(Raster::fitsInMemory(40000, 2000000000));
  EXPECT_THROW(Raster(2147483647, 2147483647), std::bad_alloc);
  Raster big(3000, 1000);  // above the size that is mapped rather than allocated
  EXPECT_EQ(big.row(999)[2999], 0);
  Raster moved = std::move(big);
  EXPECT_TRUE(big.empty());
  EXPECT_EQ(moved.width(), 3000);
}

TEST(Raster, SetPixelClips) {
  Raster r(2, 2);
  r.setPixel(1, 0, 7);
  r.setPixel(-1, 0, 9);
  r.setPixel(2, 0, 9);
  r.setPixel(0, 2, 9);
  EXPECT_EQ(r.row(0)[1], 7);
  EXPECT_EQ(r.row(0)[2], 0) << "padding untouched";
  int painted = 0;
  for (std::size_t i = 0; i < r.byteSize(); ++i) painted += r.data()[i] != 0;
  EXPECT_EQ(painted, 1);
}

TEST(Raster, BgrRowRepeatsEachGreyThreeTimesAndStopsAtTheRow) {
  for (int width = 1; width <= 9; ++width) {
    Raster r(width, 2);
    for (int x = 0; x < width; ++x) r.setPixel(x, 1, static_cast<std::uint8_t>(40 + 23 * x));
    std::vector<std::uint8_t> bgr(3 * width + 1, 0xA5);
    r.bgrRow(1, bgr.data());
    for (int i = 0; i < 3 * width; ++i)
      EXPECT_EQ(bgr[i], 40 + 23 * (i / 3)) << width << " at " << i;
    EXPECT_EQ(bgr[3 * width], 0xA5) << width << ": written past the row";
  }
}

// A large picture replaced by a small one gives its memory back; one of the
// same size (a picture rendered again) takes over the kept block.
TEST(Raster, MemoryOfALargePictureGoesBackAfterASmallOne) {
  auto residentKiB = [] {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f == nullptr || std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    if (f != nullptr) std::fclose(f);
    return resident < 0 ? -1L : resident * (::sysconf(_SC_PAGESIZE) / 1024);
  };
  if (residentKiB() < 0) GTEST_SKIP() << "no /proc/self/statm";
  const long before = residentKiB();
  Raster large(8000, 8000);  // 64 MB
  large.fill(1);
  const std::uint8_t* block = large.data();
  Raster again(8000, 8000);  // as a re-render makes it, while the old one is shown
  large = std::move(again);  // the first block is kept
  Raster third(8000, 8000);
  EXPECT_EQ(third.data(), block) << "the kept block is used again";
  third = Raster(512, 512);  // a small picture: the kept and the freed block go back
  large = Raster();
  EXPECT_LT(residentKiB() - before, 16 * 1024);
}

// The painted pixels of row y as a text of '#' and '.'.
std::string rowText(const Raster& r, int y) {
  std::string s;
  for (int x = 0; x < r.width(); ++x) s += r.row(y)[x] != 0 ? '#' : '.';
  return s;
}

TEST(RasterCanvas, LineToPaintsTheStartNotTheEndAndClips) {
  Raster r(6, 3);
  RasterCanvas canvas(&r);
  canvas.setPenColour(255, 255, 255);
  canvas.moveTo(-3, 0);
  canvas.lineTo(4, 0);  // from outside: x 0..3 painted, 4 is the end
  canvas.moveTo(5, 2);
  canvas.lineTo(5, 2);   // zero length: nothing
  canvas.lineTo(2, 2);   // from the current point (5, 2): 5, 4, 3
  canvas.lineTo(2, 40);  // runs out of the raster: (2, 2) only
  EXPECT_EQ(rowText(r, 0), "####..");
  EXPECT_EQ(rowText(r, 1), "......");
  EXPECT_EQ(rowText(r, 2), "..####");
  EXPECT_EQ(r.row(0)[0], 255) << "a white pen";
  canvas.setPenColour(255, 0, 0);
  canvas.moveTo(0, 1);
  canvas.lineTo(1, 1);
  EXPECT_EQ(r.row(1)[0], 76) << "a red pen: its grey level";
}

TEST(HeadlessDisplay, TextOnAFreshWhitePicture) {
  HeadlessDisplay d;
  d.paintText("Too large FITS file !!!!!");
  const Raster& p = d.picture();
  ASSERT_EQ(p.width(), 385);
  ASSERT_EQ(p.height(), 313);
  int black = 0, blackOutside = 0;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      const bool ink = p.row(y)[x] == 0;
      black += ink;
      // 25 characters of 12 x 16 pixels from (30, 30).
      blackOutside += ink && (x < 30 || y < 30 || x >= 30 + 25 * 12 || y >= 30 + 16);
    }
  EXPECT_GT(black, 200);
  EXPECT_EQ(blackOutside, 0);
  EXPECT_EQ(d.paintedTexts().at(0), "Too large FITS file !!!!!");
}

TEST(HeadlessDisplay, TextOnAPictureKeepsTheRestAndClips) {
  HeadlessDisplay d;
  Raster r(40, 40);
  r.fill(100);
  d.replacePicture(std::move(r));
  d.paintText("Error loading FITS file !");
  const Raster& p = d.picture();
  EXPECT_EQ(p.width(), 40);
  EXPECT_EQ(p.row(10)[30], 100);
  EXPECT_EQ(p.row(30)[30], 0) << "the E's first column";
  EXPECT_EQ(p.row(32)[32], 255) << "inside the E: an opaque white cell";
}

}  // namespace
}  // namespace vv
