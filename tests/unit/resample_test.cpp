#include "fits/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <vector>

#include "fits/parallel_rows.h"
#include "fits/png.h"
#include "fits/raster.h"
#include "fits/sky_level.h"
#include "support/temp_dir.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A TAN solution about (150, 30) degrees: scale ["/px], rotated by angle [deg],
// its reference pixel at (crpix, crpix).
vv::ImageSolution tan(double scale, double angle, double crpix) {
  vv::ImageSolution s;
  s.linear.crval1 = 150 * kDeg;
  s.linear.crval2 = 30 * kDeg;
  s.linear.crpix1 = s.linear.crpix2 = crpix;
  const double a = angle * kDeg, d = scale / 3600;
  s.linear.cd = {-d * std::cos(a), d * std::sin(a), d * std::sin(a), d * std::cos(a)};
  return s;
}

// A width x height image whose value is 3 x + 100 y at sample (x, y), 0-based.
vv::PhysicalImage linearField(int width, int height, const vv::ImageSolution& solution) {
  vv::PhysicalImage image;
  image.width = width;
  image.height = height;
  image.solution = solution;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.values.push_back(static_cast<float>(3 * x + 100 * y));
  return image;
}

// Bilinear interpolation is exact on a linear field: every defined value is
// the field at the image position of the grid pixel, and the positions that
// fall inside the image are defined, whatever the rotation and scale, and
// whatever the number of threads.
TEST(Resample, BilinearIsExactOnALinearFieldOnAnyNumberOfThreads) {
  const vv::ImageSolution imageSolution = tan(1.3, 90, 200.5);
  const vv::PhysicalImage image = linearField(400, 400, imageSolution);
  // Wide enough for several blocks of rows, so that four threads share them.
  constexpr int kWidth = 1000, kHeight = 200;
  const vv::ImageSolution grid = tan(1.0, 0, 100.25);
  std::vector<float> first;
  for (unsigned threads : {1u, 4u}) {
    vv::setRowThreads(threads);
    const std::vector<float> out =
        vv::resampleOnto(image, kWidth, kHeight, grid, vv::Interpolation::bilinear);
    ASSERT_EQ(out.size(), std::size_t{kWidth} * kHeight);
    int defined = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const auto p = imageSolution.skyToPixel(grid.pixelToSky(x + 1, y + 1));
        ASSERT_TRUE(p);
        const bool inside = p->x >= 1 && p->x <= 400 && p->y >= 1 && p->y <= 400;
        const float v = out[static_cast<std::size_t>(y) * kWidth + x];
        if (!inside) continue;
        ASSERT_FALSE(std::isnan(v)) << x << "," << y;
        ASSERT_NEAR(v, 3 * (p->x - 1) + 100 * (p->y - 1), 0.01) << x << "," << y;
        ++defined;
      }
    EXPECT_GT(defined, 50000);
    if (first.empty()) first = out;
    // The same values, NaN in the same places, on any number of threads.
    EXPECT_EQ(0, std::memcmp(first.data(), out.data(), out.size() * sizeof(float)));
  }
  vv::setRowThreads(0);
}

// Over a wide field the mapping bends (here 5.6 degrees of a grid at 20"/px
// onto an image turned by 30 degrees at 23"/px about another centre): the
// positions taken between exact ones must still lie within 3e-4 pixel of the
// exact mapping everywhere. Each image holds its own x or y (0-based) as its
// value, which bilinear interpolation gives back exactly.
TEST(Resample, PositionsBetweenExactOnesStayOnTheExactMapping) {
  vv::ImageSolution imageSolution = tan(23, 30, 450.5);
  imageSolution.linear.crval1 = 151 * kDeg;
  imageSolution.linear.crval2 = 31.5 * kDeg;
  const vv::ImageSolution grid = tan(20, 0, 500.5);
  constexpr int kSize = 1000, kImage = 900;
  for (const bool alongY : {false, true}) {
    vv::PhysicalImage image;
    image.width = image.height = kImage;
    image.solution = imageSolution;
    for (int y = 0; y < kImage; ++y)
      for (int x = 0; x < kImage; ++x) image.values.push_back(static_cast<float>(alongY ? y : x));
    const std::vector<float> out =
        vv::resampleOnto(image, kSize, kSize, grid, vv::Interpolation::bilinear);
    double worst = 0;
    int defined = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const float v = out[static_cast<std::size_t>(y) * kSize + x];
        const auto p = imageSolution.skyToPixel(grid.pixelToSky(x + 1, y + 1));
        ASSERT_TRUE(p);
        const double exact = (alongY ? p->y : p->x) - 1;
        if (exact < 0 || exact > kImage - 1 || (alongY ? p->x : p->y) < 1 ||
            (alongY ? p->x : p->y) > kImage)
          continue;
        ASSERT_FALSE(std::isnan(v)) << x << "," << y;
        worst = std::max(worst, std::abs(v - exact));
        ++defined;
      }
    EXPECT_GT(defined, 300000);
    EXPECT_LT(worst, 3e-4) << (alongY ? "y" : "x");
  }
}

// Outside the image (beyond half a pixel from the outer centres) there is no
// value; a NaN sample makes NaN of every value it is used for; nearest takes
// the sample whose pixel holds the position.
TEST(Resample, OutsideAndNanSamplesAndNearest) {
  const vv::ImageSolution same = tan(1.0, 0, 5.5);
  vv::PhysicalImage image = linearField(10, 10, same);
  image.values[5 * 10 + 5] = kNaN;  // sample (5, 5): pixel (6, 6)
  // Grid pixel q is image pixel q + 0.3 on both axes.
  const vv::ImageSolution shifted = tan(1.0, 0, 5.5 - 0.3);
  const std::vector<float> bilinear =
      vv::resampleOnto(image, 12, 10, shifted, vv::Interpolation::bilinear);
  const std::vector<float> nearest =
      vv::resampleOnto(image, 12, 10, shifted, vv::Interpolation::nearest);
  const auto at = [](const std::vector<float>& v, int px, int py) {
    return v[static_cast<std::size_t>(py - 1) * 12 + (px - 1)];
  };
  EXPECT_TRUE(std::isnan(at(bilinear, 11, 3)));  // image x 11.3: outside
  EXPECT_TRUE(std::isnan(at(nearest, 11, 3)));
  EXPECT_FALSE(std::isnan(at(bilinear, 10, 3)));             // image x 10.3: the outer half pixel
  EXPECT_FLOAT_EQ(at(bilinear, 10, 3), 3 * 9 + 100 * 2.3f);  // the edge sample stands beyond
  // Image row 6.3 uses rows 6 and 7; the NaN sample is pixel (6, 6).
  EXPECT_TRUE(std::isnan(at(bilinear, 5, 6)));          // image x 5.3: pixels 5 and 6
  EXPECT_TRUE(std::isnan(at(bilinear, 6, 6)));          // image x 6.3: pixels 6 and 7
  EXPECT_FALSE(std::isnan(at(bilinear, 7, 6)));         // image x 7.3: pixels 7 and 8
  EXPECT_TRUE(std::isnan(at(nearest, 6, 6)));           // pixel (6, 6) itself
  EXPECT_FLOAT_EQ(at(nearest, 7, 6), 3 * 6 + 100 * 5);  // image (7.3, 6.3) in pixel (7, 6)
  EXPECT_FLOAT_EQ(at(nearest, 4, 2), 3 * 3 + 100 * 1);
}

// Binning a field down by 4 with flux keeps each 4 x 4 sum.
TEST(Resample, FluxKeepsTheSumWhenBinningDown) {
  const vv::ImageSolution fine = tan(0.25, 0, 40.5);
  const vv::PhysicalImage image = linearField(80, 80, fine);
  const vv::ImageSolution coarse = tan(1.0, 0, 10.5);
  const std::vector<float> out = vv::resampleOnto(image, 20, 20, coarse, vv::Interpolation::flux);
  // Coarse pixel (i, j), 1-based, covers fine samples 4 (i - 1) .. 4 i - 1.
  for (int j = 3; j <= 18; ++j)
    for (int i = 3; i <= 18; ++i) {
      double sum = 0;
      for (int y = 4 * (j - 1); y < 4 * j; ++y)
        for (int x = 4 * (i - 1); x < 4 * i; ++x) sum += image.at(x, y);
      EXPECT_NEAR(out[static_cast<std::size_t>(j - 1) * 20 + (i - 1)], sum, 1e-3 * sum)
          << i << "," << j;
    }
}

TEST(SkyLevel, MedianAndMadOfTheFiniteValues) {
  struct Case {
    const char* name;
    std::vector<float> values;
    double median, sigma;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"odd", {1, 2, 3, 4, 100}, 3, 1.4826},
      {"even", {1, 2, 3, 4}, 2.5, 1.4826},
      {"NaN and infinities left out", {kNaN, 5, inf, 7, 6, -inf}, 6, 1.4826},
      {"flat gives sigma 1", {4, 4, 4}, 4, 1},
      {"nothing finite", {kNaN}, 0, 1},
  };
  for (const Case& c : cases) {
    const vv::SkyLevel level = vv::robustSkyLevel(c.values);
    EXPECT_DOUBLE_EQ(level.median, c.median) << c.name;
    EXPECT_NEAR(level.sigma, c.sigma, 1e-12) << c.name;
  }
  const std::vector<float> n = vv::normalisedBySky({kNaN, 8}, {6, 2});
  EXPECT_TRUE(std::isnan(n[0]));
  EXPECT_FLOAT_EQ(n[1], 1);
}

// Frames of different sizes are refused before anything is written.
TEST(AnimatedPng, FramesOfDifferentSizesAreRefused) {
  vv::test::TempDir dir;
  const std::string path = (dir.path() / "blink.png").string();
  const vv::Raster a(10, 10), b(10, 11);
  const vv::Result r = vv::writeAnimatedPng({&a, &b}, 500, path);
  EXPECT_EQ(r.code, EINVAL);
  EXPECT_EQ(r.message, "the frames differ in size");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
