#include "viewer/picture_zoom.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PictureZoom, FitKeepsTheShapeInsideTheClient) {
  struct Case {
    const char* name;
    vv::PixelSize picture, client, expected;
  } cases[] = {
      {"wide picture, width decides", {1000, 500}, {400, 400}, {400, 200}},
      {"tall picture, height decides", {300, 900}, {400, 300}, {100, 300}},
      {"smaller picture grows", {100, 60}, {407, 343}, {407, 244}},  // 244.2
      {"halves to even", {385, 313}, {192, 400}, {192, 156}},        // 156.09
      {"thin picture keeps a pixel", {20000, 1}, {400, 300}, {400, 1}},
      {"no client", {100, 60}, {0, 300}, {100, 60}},
      {"no picture", {0, 0}, {400, 300}, {0, 0}},
  };
  for (const Case& c : cases) {
    const vv::PixelSize got = vv::fitPictureSize(c.picture, c.client);
    EXPECT_EQ(got, c.expected) << c.name << ": " << got.width << " x " << got.height;
  }
}

TEST(PictureZoom, ZoomedSizes) {
  struct Case {
    const char* name;
    vv::PixelSize picture;
    double zoom;
    vv::PixelSize expected;
  } cases[] = {
      {"one to one", {385, 313}, 1, {385, 313}},
      {"half, halves to even", {385, 313}, 0.5, {192, 156}},
      {"eighth", {20000, 20000}, 0.125, {2500, 2500}},
      {"double", {100, 60}, 2, {200, 120}},
      {"never below a pixel", {3, 3}, 0.01, {1, 1}},
      {"zero zoom", {100, 60}, 0, {100, 60}},
      {"not a number", {100, 60}, std::numeric_limits<double>::quiet_NaN(), {100, 60}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vv::zoomedPictureSize(c.picture, c.zoom), c.expected) << c.name;
  EXPECT_DOUBLE_EQ(vv::zoomOf(200, 400), 0.5);
  EXPECT_DOUBLE_EQ(vv::zoomOf(0, 400), 1);
  EXPECT_DOUBLE_EQ(vv::zoomOf(10, 0), 1);
}

}  // namespace
