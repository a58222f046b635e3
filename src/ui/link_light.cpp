#include "ui/link_light.h"

#include <QColor>
#include <QLabel>
#include <QPalette>

namespace vv {

void showLinkLight(QLabel* label, std::optional<bool> linked) {
  static const QColor kLinked(0x00, 0x80, 0x00), kFailed(0xff, 0x00, 0x00);
  QPalette palette = label->palette();
  const QWidget* around = label->parentWidget();
  palette.setColor(QPalette::WindowText,
                   !linked   ? (around ? around->palette() : palette).color(QPalette::WindowText)
                   : *linked ? kLinked
                             : kFailed);
  label->setPalette(palette);
}

}  // namespace vv
