// A HiPS tree (IVOA Hierarchical Progressive Surveys 1.0): its properties
// file, the paths of its FITS tiles, the order a cut-out reads, and the
// decoding of one tile.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace getdss {

struct HipsProperties {
  int order = -1;         // hips_order: the deepest tile order
  int orderMin = 0;       // hips_order_min
  int tileWidth = 512;    // hips_tile_width, a power of 2
  int tileWidthBits = 9;  // log2(tileWidth)
  std::string frame = "equatorial";
  // What the survey says of itself: obs_title, and em_min and em_max, the
  // wavelength range it covers [m]; empty or 0 when not given.
  std::string title;
  double emMin = 0, emMax = 0;
  // t_min and t_max, the time range of the observations [MJD]; NaN when not
  // given or not a finite number.
  double tMin = std::numeric_limits<double>::quiet_NaN();
  double tMax = std::numeric_limits<double>::quiet_NaN();
  // The tiles are JPEG pictures, read as their grey luminance (a tree with
  // FITS tiles is read through those).
  bool jpeg = false;
};

// Reads a properties file ("key = value" lines, '#' comments). nullopt with
// error set when hips_order is missing or out of 0..29, the tile width is no
// power of 2 from 1 to 4096 or order + its bits exceed 29, the tile formats
// (hips_tile_format) name neither "fits" nor "jpeg", or the frame
// (hips_frame) is not equatorial.
std::optional<HipsProperties> parseHipsProperties(std::string_view text, std::string& error);

// "Norder{k}/Dir{D}/Npix{N}.fits" (".jpg" for JPEG tiles), D = 10000 *
// floor(N / 10000).
std::string hipsTilePath(int order, std::int64_t tile, bool jpeg = false);

// The tile order whose pixels are no coarser than subsample native pixels:
// order - floor(log2(subsample)), at least orderMin.
int hipsOrderFor(const HipsProperties& p, int subsample);

// The size of a native pixel [rad]: sqrt(4 pi / (12 * 4^(order + bits))).
double hipsPixelSize(const HipsProperties& p, int order);

// One decoded tile: width x width values (BZERO + BSCALE * stored, NaN for
// BLANK or a stored NaN), row r (FITS row r + 1) at [r * width].
struct HipsTile {
  int width = 0;
  std::vector<float> values;
};

// Decodes a tile file: a FITS primary image of width x width samples (a third
// axis of length 1 allowed) with BITPIX 8, 16, 32, -32 or -64. nullopt with
// error set for anything else or a file shorter than its header says.
std::optional<HipsTile> decodeHipsTile(const std::string& bytes, int width, std::string& error);

// Decodes a JPEG tile of width x width pixels into its grey luminance
// (0.299 R + 0.587 G + 0.114 B); a JPEG tile's rows run from the top, so its
// last row is FITS row 1.
std::optional<HipsTile> decodeHipsJpegTile(const std::string& bytes, int width, std::string& error);

}  // namespace getdss
