#include "sky/north_arrow.h"

#include <cmath>
#include <numbers>

#include "sky/rotation.h"

namespace vv {
namespace {

// Halves go to the even neighbour (default rounding mode). Only called with
// values within 20 +- 22, so the conversion to int is always defined.
int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

void drawNorthArrow(LineCanvas& canvas, double northAngle) {
  // A header with unusable matrix values can leave no direction at all.
  if (!std::isfinite(northAngle)) return;
  constexpr double kCentre = 20;
  constexpr double kSideTilt = std::numbers::pi / 6;
  const Offset shaft = rotateOffset(northAngle, 14, 0);
  const double tipX = kCentre + shaft.x;
  const double tipY = kCentre + shaft.y;

  canvas.setPenColour(255, 255, 255);
  canvas.moveTo(nearest(kCentre - shaft.x), nearest(kCentre - shaft.y));
  canvas.lineTo(nearest(tipX), nearest(tipY));
  const Offset side1 = rotateOffset(northAngle - kSideTilt, 8, 0);
  canvas.lineTo(nearest(tipX - side1.x), nearest(tipY - side1.y));
  const Offset side2 = rotateOffset(northAngle + kSideTilt, 8, 0);
  canvas.lineTo(nearest(tipX - side2.x), nearest(tipY - side2.y));
  canvas.lineTo(nearest(tipX), nearest(tipY));
}

}  // namespace vv
