// Rotation helpers of the linear plate solution.
#pragma once

namespace vv {

// Linear matrix of the plate solution [deg/pixel].
struct CdMatrix {
  double cd1_1 = 0, cd1_2 = 0, cd2_1 = 0, cd2_2 = 0;
};

// Quadrant-correct arc tangent [rad] in (-pi, pi]; two zeros give 0 and a zero
// y with negative x gives +pi, whatever the signs of the zeros.
double arcTan2(double y, double x);

// CD matrix from scale [deg/pixel] and rotation [deg]: the first row turns by
// crota1, the second by crota2.
CdMatrix cdFromCdelt(double cdelt1, double cdelt2, double crota1, double crota2);

// Direction of north in the picture [rad], clockwise from straight up.
double northAngleFromCd(const CdMatrix& cd);

struct Offset {
  double x = 0, y = 0;
};

// (p sin t + q cos t, -p cos t + q sin t) for t = theta [rad]; p, q and the
// result in the same unit.
Offset rotateOffset(double theta, double p, double q);

}  // namespace vv
