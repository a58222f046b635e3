#include "viewer/window_place.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

TEST(FrameOnScreens, KeepsReachablePlacesAndMovesLostOnesToTheNearestScreen) {
  // Two screens side by side; the left one's free area without a 30-pixel
  // task bar at the bottom.
  const std::vector<ScreenBox> screens = {{0, 0, 1280, 770}, {1280, 0, 1920, 1080}};
  struct Case {
    const char* name;
    ScreenBox frame, expected;
  } cases[] = {
      {"inside", {100, 80, 409, 368}, {100, 80, 409, 368}},
      {"partly off the left edge, title reachable", {-300, 80, 409, 368}, {-300, 80, 409, 368}},
      {"on the second screen", {2000, 500, 409, 368}, {2000, 500, 409, 368}},
      {"above every screen (crept)", {100, -400, 409, 368}, {100, 0, 409, 368}},
      {"far left", {-5000, 200, 409, 368}, {0, 200, 409, 368}},
      {"below the second screen", {2500, 3000, 409, 368}, {2500, 712, 409, 368}},
      {"right of the second", {9000, 100, 409, 368}, {2791, 100, 409, 368}},
      {"under the task bar only", {100, 780, 409, 368}, {100, 402, 409, 368}},
      {"larger than the screen", {-3000, -3000, 2000, 1000}, {0, 0, 2000, 1000}},
  };
  for (const Case& c : cases) EXPECT_EQ(frameOnScreens(c.frame, screens), c.expected) << c.name;
  EXPECT_EQ(frameOnScreens({-5000, -5000, 10, 10}, {}), (ScreenBox{-5000, -5000, 10, 10}));
}

}  // namespace
}  // namespace vv
