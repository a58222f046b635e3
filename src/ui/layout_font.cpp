#include "ui/layout_font.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace vv {

namespace {

// Both design faces are narrow sans-serifs; the semi-condensed DejaVu face
// comes closest to their widths.
QString installedFamily() {
  static const QString family = [] {
    const QStringList families = QFontDatabase::families();
    for (const char* candidate : {"Liberation Sans", "DejaVu Sans"})
      if (families.contains(QString::fromLatin1(candidate))) return QString::fromLatin1(candidate);
    return QString();
  }();
  return family;
}

}  // namespace

int inkWidth(const QFontMetrics& metrics, const QString& text) {
  // The ink of an italic face leans past the advance; a pixel to spare for
  // the rounding of other device pixel ratios.
  return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1) + 1;
}

int scaled(int value, double scale) { return static_cast<int>(std::nearbyint(value * scale)); }

QFont layoutFont(const char* designFamily, int designPixels, double scale, bool italic) {
  QFont font;
  const QString family = installedFamily();
  if (!family.isEmpty()) {
    font.setFamily(family);
    if (family.startsWith(QLatin1String("DejaVu"))) font.setStretch(QFont::SemiCondensed);
  } else {
    font.setFamily(QString::fromLatin1(designFamily));
    font.setStyleHint(QFont::SansSerif);
  }
  const int pixels = scaled(designPixels, scale);
  font.setPixelSize(pixels < 1 ? 1 : pixels);
  font.setItalic(italic);
  return font;
}

QFont fittedFont(QFont font, const std::vector<std::pair<QString, int>>& textsAndWidths) {
  for (;;) {
    const QFontMetrics metrics(font);
    bool fits = true;
    for (const auto& [text, width] : textsAndWidths)
      if (inkWidth(metrics, text) > width) fits = false;
    if (fits || font.pixelSize() <= 6) return font;
    font.setPixelSize(font.pixelSize() - 1);
  }
}

}  // namespace vv
