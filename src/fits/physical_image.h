// A whole image read into memory as physical values (BSCALE x stored +
// BZERO, NaN for BLANK and non-finite samples), with its header cards and the
// plate solution a pixel-to-pixel mapping goes through: the DSS polynomial of
// a header with its own AMDX and AMDY cards, else what the readout uses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fits/float_buffer.h"
#include "fits/header_summary.h"
#include "sky/sky_to_pixel.h"

namespace vv {

struct PhysicalImage {
  int width = 0, height = 0;
  FloatBuffer values;  // row after row, FITS row 1 first
  std::string cards;   // the header, 80 characters a card, up to END
  FitsHeaderSummary header;
  ImageSolution solution;

  float at(int x, int y) const {  // 0-based sample indices
    return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// The image at path; nullopt with *failure set to the reader's message, or to
// kShorterThanHeader, noPictureReason's text (random groups, an axis of
// length 0, 64-bit integers), "no plate solution" (the reason WCSLIB gave,
// when it did) or "no image data" for an image without extent.
std::optional<PhysicalImage> readPhysicalImage(const std::string& path, std::string* failure);

// The value of a card of the header (80 columns a card) whose keyword is
// `keyword` exactly, as text with its quotes taken off; "" when none.
std::string headerCardText(const std::string& cards, const char* keyword);

}  // namespace vv
