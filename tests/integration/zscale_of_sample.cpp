// Reads numbers from standard input (one sample) and prints the zscale
// limits of the display scales for them, sorted: "low high", exact to the
// last digit, for the comparison with astropy's ZScaleInterval.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "fits/display_scale.h"

int main() {
  std::vector<double> sample;
  for (double v; std::scanf("%lf", &v) == 1;) sample.push_back(v);
  std::sort(sample.begin(), sample.end());
  const vv::ValueLimits l = vv::zscaleLimits(sample);
  std::printf("%.17g %.17g\n", l.low, l.high);
  return 0;
}
