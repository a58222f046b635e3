#include "sky/rotation.h"

#include <cmath>
#include <numbers>

namespace vv {

double arcTan2(double y, double x) {
  if (x == 0 && y == 0) return 0;
  const double a = std::fabs(x);
  const double b = std::fabs(y);
  double r = a > b ? std::atan(b / a) : std::numbers::pi / 2 - std::atan(a / b);
  if (x < 0) r = std::numbers::pi - r;
  if (y < 0) r = -r;
  return r;
}

CdMatrix cdFromCdelt(double cdelt1, double cdelt2, double crota1, double crota2) {
  const double r1 = crota1 * std::numbers::pi / 180;
  const double r2 = crota2 * std::numbers::pi / 180;
  return {std::cos(r1) * cdelt1, -std::sin(r1) * cdelt2, std::sin(r2) * cdelt1,
          std::cos(r2) * cdelt2};
}

double northAngleFromCd(const CdMatrix& cd) {
  const double det = cd.cd1_1 * cd.cd2_2 - cd.cd1_2 * cd.cd2_1;
  const double s = det < 0 ? -1.0 : 1.0;
  return -arcTan2(s * cd.cd1_2, cd.cd2_2);
}

Offset rotateOffset(double theta, double p, double q) {
  return {p * std::sin(theta) + q * std::cos(theta), -p * std::cos(theta) + q * std::sin(theta)};
}

}  // namespace vv
