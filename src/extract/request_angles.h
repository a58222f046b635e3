// The request's angles as the image request forms them: the product with pi
// in extended precision, multiplied first and divided second, then stored.
#pragma once

#include <numbers>

namespace vv {

// [h] -> [rad]
inline double raHoursToRadians(double hours) {
  return static_cast<double>(static_cast<long double>(hours) * std::numbers::pi_v<long double> /
                             12);
}

// [deg] -> [rad]
inline double decDegreesToRadians(double degrees) {
  return static_cast<double>(static_cast<long double>(degrees) * std::numbers::pi_v<long double> /
                             180);
}

}  // namespace vv
