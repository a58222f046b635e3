#include "viewer/window_place.h"

#include <algorithm>
#include <limits>

namespace vv {

namespace {

constexpr int kTitleStrip = 24;

bool overlaps(const ScreenBox& a, const ScreenBox& b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.x + b.width &&
         b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Squared distance from (px, py) to the box, 0 inside it.
long long distanceSquared(long long px, long long py, const ScreenBox& b) {
  const long long dx = px < b.x ? b.x - px : px > b.x + b.width ? px - (b.x + b.width) : 0;
  const long long dy = py < b.y ? b.y - py : py > b.y + b.height ? py - (b.y + b.height) : 0;
  return dx * dx + dy * dy;
}

int clampInto(int start, int size, int areaStart, int areaSize) {
  if (size >= areaSize) return areaStart;
  return std::clamp(start, areaStart, areaStart + areaSize - size);
}

}  // namespace

ScreenBox frameOnScreens(ScreenBox frame, const std::vector<ScreenBox>& screens) {
  if (screens.empty()) return frame;
  const ScreenBox strip{frame.x, frame.y, std::max(frame.width, 1),
                        std::clamp(frame.height, 1, kTitleStrip)};
  for (const ScreenBox& s : screens)
    if (overlaps(strip, s)) return frame;
  const long long cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
  const ScreenBox* nearest = &screens.front();
  long long best = std::numeric_limits<long long>::max();
  for (const ScreenBox& s : screens)
    if (const long long d = distanceSquared(cx, cy, s); d < best) best = d, nearest = &s;
  frame.x = clampInto(frame.x, frame.width, nearest->x, nearest->width);
  frame.y = clampInto(frame.y, frame.height, nearest->y, nearest->height);
  return frame;
}

}  // namespace vv
