// The white north arrow drawn into the picture, and the line canvas it draws on.
#pragma once

namespace vv {

// A picture that can draw lines in the manner of a GDI LineTo: a line runs from
// the current point to the new point, paints its start pixel but not its end
// pixel, and the new point becomes the current point. Coordinates are picture
// pixels, origin top-left; pixels outside the picture are clipped.
class LineCanvas {
 public:
  virtual ~LineCanvas() = default;
  virtual void setPenColour(unsigned char red, unsigned char green, unsigned char blue) = 0;
  virtual void moveTo(int x, int y) = 0;
  virtual void lineTo(int x, int y) = 0;
};

// Calls plot(x, y) for every pixel of the line from (x0, y0) to (x1, y1),
// start included and end excluded, in drawing order. A zero-length line plots
// nothing.
template <typename Plot>
void forEachLinePixel(int x0, int y0, int x1, int y1, Plot plot);

// Shaft of 28 pixels centred on (20, 20) along northAngle [rad, clockwise from
// up] and a closed head of two 8-pixel sides at 30 degrees, white.
// A non-finite angle (no usable matrix) draws nothing.
void drawNorthArrow(LineCanvas& canvas, double northAngle);

}  // namespace vv

#include "sky/line_pixels_impl.h"
