// The fonts of the window layouts, mapped onto what the machine has.
#pragma once

#include <QFont>

namespace vv {

// The nearest installed face for a layout font ("MS Sans Serif", "Arial"),
// at designPixels (the 120-dpi design) times scale, rounded, at least 1.
QFont layoutFont(const char* designFamily, int designPixels, double scale,
                 bool italic = false);

// nearest(value * scale), halves to even: the layout's positions and sizes.
int scaled(int value, double scale);

}  // namespace vv
