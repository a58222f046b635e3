// Writing a raster as a 24-bit bottom-up BMP file.
#pragma once

#include <string>

#include "fits/raster.h"

namespace vv {

// Writes raster to path through a temporary file beside it and a rename.
// Returns an empty string on success, else the system's reason.
std::string writeBmp(const Raster& raster, const std::string& path);

}  // namespace vv
