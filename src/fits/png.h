// Writing a raster as a PNG file, compressed with zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fits/raster.h"
#include "fits/result.h"

namespace vv {

// Writes raster to path as an 8-bit RGB PNG (scanlines unfiltered, deflated
// by zlib at its default level), through a temporary file beside it and a
// rename. On failure the result holds the system's error number and reason,
// or EINVAL and "the picture is empty"; the file at path is then as it was.
Result writePng(const Raster& raster, const std::string& path);

// Writes the frames (all of one size) as an animated PNG, shown in turn
// delayMs milliseconds each and repeated without end; the first frame is
// also the still picture of readers without animation. Fails as writePng,
// or with EINVAL and "the frames differ in size".
Result writeAnimatedPng(const std::vector<const Raster*>& frames, int delayMs,
                        const std::string& path);

// The CRC-32 of PNG chunks (ISO 3309) and the Adler-32 of zlib streams, each
// continued from a previous value (zlib's).
std::uint32_t crc32Update(std::uint32_t crc, const unsigned char* data, std::size_t n);
std::uint32_t adler32Update(std::uint32_t adler, const unsigned char* data, std::size_t n);

}  // namespace vv
