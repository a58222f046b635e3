// Where a window's frame goes on the screens it may be shown on. No Qt.
#pragma once

#include <vector>

namespace vv {

// A rectangle in screen pixels: left, top, width, height.
struct ScreenBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenBox&) const = default;
};

// The frame's place on screens (each screen's free area, task bars left out):
// as it is when its title strip (the top 24 pixels, all of a lower frame)
// lies at least partly on one of them; otherwise moved onto the nearest one
// (by the distance between the frame's centre and the screen's area), as far
// as needed to lie in it whole, or with its top-left at the screen's when it
// is larger. No screens: as it is.
ScreenBox frameOnScreens(ScreenBox frame, const std::vector<ScreenBox>& screens);

}  // namespace vv
