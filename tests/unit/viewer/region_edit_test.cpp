#include "viewer/region_edit.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

// A picture without a sky solution: regions drawn on it are image regions in
// FITS pixels, picture rows counted from the top.
TEST(RegionEdit, ImageRegionsOnAPictureWithoutSky) {
  ImageSolution none;
  none.noSky = true;
  const EditPicture picture{none, 100, false};
  Region c = drawnRegion(RegionShape::circle, {10.5, 20.5}, {13.5, 24.5}, picture);
  EXPECT_EQ(c.frame, RegionFrame::image);
  ASSERT_EQ(c.points.size(), 1u);
  EXPECT_DOUBLE_EQ(c.points[0][0], 11);
  EXPECT_DOUBLE_EQ(c.points[0][1], 80);
  ASSERT_EQ(c.sizes.size(), 1u);
  EXPECT_DOUBLE_EQ(c.sizes[0], 5);

  moveRegion(c, 3, 4, picture);  // down the picture: FITS y falls
  EXPECT_DOUBLE_EQ(c.points[0][0], 14);
  EXPECT_DOUBLE_EQ(c.points[0][1], 76);
  resizeRegion(c, {13.5 + 8, 24.5}, picture);
  EXPECT_DOUBLE_EQ(c.sizes[0], 8);

  const Region b = drawnRegion(RegionShape::box, {50.5, 50.5}, {50.5, 50.5}, picture);
  EXPECT_EQ(b.sizes, (std::vector<double>{2, 2}));  // a click alone: one pixel each way
  RegionFile file;
  file.entries = {{false, "", c}, {true, "# a comment", {}}, {false, "", b}};
  // Inside the circle: moved; on its outline: resized; the box's centre; nothing far away.
  const auto inside = regionGripAt(file, {13.5, 24.5}, 1, picture);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->entry, 0u);
  EXPECT_FALSE(inside->resize);
  const auto outline = regionGripAt(file, {13.5 + 8, 24.5}, 1, picture);
  ASSERT_TRUE(outline);
  EXPECT_TRUE(outline->resize);
  const auto box = regionGripAt(file, {50.5, 51}, 1, picture);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->entry, 2u);
  EXPECT_FALSE(regionGripAt(file, {90, 90}, 1, picture));
}

}  // namespace
}  // namespace vv
