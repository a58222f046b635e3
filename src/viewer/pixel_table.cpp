#include "viewer/pixel_table.h"

namespace vv {

PixelTable pixelTableAt(const PictureSamples& samples, int x, int y, int size) {
  PixelTable table;
  table.size = size;
  table.x = x;
  table.y = y;
  const int half = size / 2;
  table.cells.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int row = 0; row < size; ++row)
    for (int column = 0; column < size; ++column) {
      const std::optional<StoredSample> s = samples.at(x - half + column, y + half - row);
      table.cells.push_back(s ? physicalValueText(*s) : std::string("-"));
    }
  return table;
}

}  // namespace vv
