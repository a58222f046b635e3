// Pictures of values held in memory (an image resampled onto another's grid,
// a difference of two): the limits of a display-scale rule found in the
// values themselves, and the picture through those limits, as the render pass
// makes one of a file's samples.
#pragma once

#include <vector>

#include "fits/display_scale.h"
#include "fits/raster.h"

namespace vv {

// The limits of rule over the finite values: minmax the least and greatest;
// the percentiles by the ranks computeValueLimits uses; zscale over about
// 1000 values spread evenly through them; typed the given ones. standard has
// no meaning for values without a header's display range and is taken as
// p99.5. No finite value gives (0, 1).
ValueLimits limitsOfValues(ScaleLimits rule, const std::vector<float>& values,
                           ValueLimits typed = {});

// width x height values (FITS row 1 first) as a picture with FITS row 1 at
// the bottom: each value through limits, scale's stretch and inversion, NaN
// in its NaN colour, a colour map other than grey in colour. Rows are made in
// blocks on several threads.
Raster pictureOfValues(const std::vector<float>& values, int width, int height,
                       const DisplayScale& scale, ValueLimits limits);

}  // namespace vv
