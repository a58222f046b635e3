// The line rasteriser behind LineCanvas; included by north_arrow.h.
#pragma once

#include <cstdint>

namespace vv {

// Steps one pixel at a time along the major axis (x when |dx| >= |dy|). The
// minor coordinate is that of the ideal line rounded to the nearest pixel; a
// tie (exactly half way) goes to the pixel nearer the end point. All in 64-bit
// integers, so no coordinate pair of int can overflow.
template <typename Plot>
void forEachLinePixel(int x0, int y0, int x1, int y1, Plot plot) {
  const std::int64_t dx = std::int64_t{x1} - x0;
  const std::int64_t dy = std::int64_t{y1} - y0;
  const std::int64_t adx = dx < 0 ? -dx : dx;
  const std::int64_t ady = dy < 0 ? -dy : dy;
  const int sx = dx < 0 ? -1 : 1;
  const int sy = dy < 0 ? -1 : 1;
  const bool xMajor = adx >= ady;
  const std::int64_t major = xMajor ? adx : ady;
  const std::int64_t minor = xMajor ? ady : adx;
  // err / (2 major) is the minor offset plus one half; it starts at one half.
  std::int64_t err = major;
  std::int64_t minorStep = 0;
  for (std::int64_t i = 0; i < major; ++i) {
    const std::int64_t majorStep = i;
    if (xMajor)
      plot(static_cast<int>(x0 + sx * majorStep), static_cast<int>(y0 + sy * minorStep));
    else
      plot(static_cast<int>(x0 + sx * minorStep), static_cast<int>(y0 + sy * majorStep));
    err += 2 * minor;
    if (err >= 2 * major) {
      ++minorStep;
      err -= 2 * major;
    }
  }
}

}  // namespace vv
