#include "ui/layout_font.h"

#include <cmath>

#include <QFontDatabase>
#include <QStringList>

namespace vv {

namespace {

// Both design faces are narrow sans-serifs; the condensed DejaVu face comes
// closest to their widths, so captions fit their design boxes.
QString installedFamily() {
  static const QString family = [] {
    const QStringList families = QFontDatabase::families();
    for (const char* candidate : {"DejaVu Sans Condensed", "Liberation Sans", "DejaVu Sans"})
      if (families.contains(QString::fromLatin1(candidate))) return QString::fromLatin1(candidate);
    return QString();
  }();
  return family;
}

}  // namespace

int scaled(int value, double scale) { return static_cast<int>(std::nearbyint(value * scale)); }

QFont layoutFont(const char* designFamily, int designPixels, double scale, bool italic) {
  QFont font;
  const QString family = installedFamily();
  if (!family.isEmpty()) {
    font.setFamily(family);
  } else {
    font.setFamily(QString::fromLatin1(designFamily));
    font.setStyleHint(QFont::SansSerif);
  }
  const int pixels = scaled(designPixels, scale);
  font.setPixelSize(pixels < 1 ? 1 : pixels);
  font.setItalic(italic);
  return font;
}

}  // namespace vv
