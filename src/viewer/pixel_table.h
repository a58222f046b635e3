// The pixel table of the image window's tools: the physical values of the
// size x size FITS pixels about one, as the table shows them. No Qt.
#pragma once

#include <string>
#include <vector>

#include "viewer/status_line.h"

namespace vv {

struct PixelTable {
  int size = 0;      // 5, 7 or 9 (any odd number)
  int x = 0, y = 0;  // the centre's FITS pixel (1-based)
  // size x size texts, row after row from the top (the highest y, y + size / 2)
  // and left to right (from x - size / 2): physicalValueText, "-" outside the
  // image or where the file cannot be read.
  std::vector<std::string> cells;
  const std::string& at(int column, int row) const {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(size) +
                 static_cast<std::size_t>(column)];
  }
};

// The table about FITS pixel (x, y) of samples' file.
PixelTable pixelTableAt(const PictureSamples& samples, int x, int y, int size);

}  // namespace vv
