#include "ui/application_title.h"

#include <QApplication>
#include <QWidget>

namespace vv {

namespace {
QString& title() {
  static QString t = QStringLiteral("VESKAVUE");
  return t;
}
}  // namespace

QString applicationTitle() { return title(); }

void setApplicationTitle(const QString& text) {
  title() = text;
  for (QWidget* window : QApplication::topLevelWidgets()) window->setWindowIconText(text);
}

void showApplicationTitle(QWidget* window) { window->setWindowIconText(title()); }

}  // namespace vv
