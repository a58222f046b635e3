// An image resampled onto another image's pixel grid through both images'
// own plate solutions: each pixel centre of the grid to the sky by the
// grid's solution, back to a pixel of the image by the image's. Rows are
// worked in blocks on several threads, as the render pass does.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "fits/float_buffer.h"
#include "fits/physical_image.h"
#include "sky/sky_to_pixel.h"

namespace vv {

enum class Interpolation {
  nearest,   // the sample whose pixel holds the position
  bilinear,  // the four samples around it, weighted by distance
  // The footprint of the grid pixel on the image, sampled bilinearly on a
  // grid as fine as the image's pixels, summed over its area: the sum of the
  // values is kept, so an image binned down keeps its total flux.
  flux,
};

// "nearest", "bilinear", "flux"; nullopt for any other name.
std::optional<Interpolation> interpolationFromName(std::string_view name);
const char* interpolationName(Interpolation how);

// The values of `image` at the width x height pixels of a grid whose
// solution is `grid`, row after row (FITS row 1 first). NaN where the grid
// pixel has no sky position, its sky position no pixel of the image, or that
// pixel lies outside the image (beyond half a pixel from the outer pixel
// centres) or next to a NaN sample that the interpolation uses.
std::vector<float> resampleOnto(const PhysicalImage& image, int width, int height,
                                const ImageSolution& grid, Interpolation how);
// The same values in a buffer the threads of the pass are the first to
// write (no zeroing of it beforehand on one thread): for large grids.
FloatBuffer resampleOntoBuffer(const PhysicalImage& image, int width, int height,
                               const ImageSolution& grid, Interpolation how);

}  // namespace vv
