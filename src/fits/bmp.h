// Writing a raster as a 24-bit bottom-up BMP file.
#pragma once

#include <string>

#include "fits/raster.h"

namespace vv {

// Writes raster to path as BITMAPINFOHEADER, 24 bits per pixel, BI_RGB,
// bottom-up, rows padded to 4 bytes, 3780 pixels per metre (96 dpi), through a
// temporary file beside it and a rename. Returns an empty string on success,
// else the reason (the system's, or that the picture is empty or beyond the
// 4 GiB of a BMP file); the file at path is then as it was.
std::string writeBmp(const Raster& raster, const std::string& path);

}  // namespace vv
