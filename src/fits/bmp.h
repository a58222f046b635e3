// Writing a raster as a 24-bit bottom-up BMP file.
#pragma once

#include <string>

#include "fits/raster.h"
#include "fits/result.h"

namespace vv {

// Writes raster to path as BITMAPINFOHEADER, 24 bits per pixel, BI_RGB,
// bottom-up, rows padded to 4 bytes, 3780 pixels per metre (96 dpi), through a
// temporary file beside it and a rename. On failure the result holds the
// system's error number and reason, or EINVAL and "the picture is empty", or
// EFBIG when it is beyond the 4 GiB of a BMP file; the file at path is then as
// it was.
Result writeBmp(const Raster& raster, const std::string& path);

}  // namespace vv
