// The fonts of the window layouts, mapped onto what the machine has.
#pragma once

#include <utility>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace vv {

// The nearest installed face for a layout font ("MS Sans Serif", "Arial"),
// at designPixels (the 120-dpi design) times scale, rounded, at least 1.
QFont layoutFont(const char* designFamily, int designPixels, double scale, bool italic = false);

// The width [pixel] from a text's origin that its drawing covers: its
// advance, or further where the glyphs overhang it.
int inkWidth(const QFontMetrics& metrics, const QString& text);

// font made smaller, one pixel at a time, until every text fits the width
// [pixel] beside it. The design captions were measured in faces narrower than
// the ones here; their boxes stay as designed and the text fits inside.
QFont fittedFont(QFont font, const std::vector<std::pair<QString, int>>& textsAndWidths);

// nearest(value * scale), halves to even: the layout's positions and sizes.
int scaled(int value, double scale);

}  // namespace vv
