#include "ui/colour_bar_window.h"

#include <algorithm>

#include <QPainter>

#include "fits/colour_map.h"
#include "ui/application_title.h"

namespace vv {

ColourBarWindow::ColourBarWindow(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName(QStringLiteral("ColourBar"));
  setWindowTitle(QStringLiteral("Colour bar"));
  showApplicationTitle(this);
  resize(420, 64);
}

void ColourBarWindow::showScale(const FitsState& state, const DisplayScale& scale,
                                const PhysicalScaling& physical) {
  labels_ = colourBarLabels(state, scale, physical);
  map_ = scale.colourMap;
  update();
}

void ColourBarWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  const int margin = 24, barHeight = height() / 2;
  const int barWidth = width() - 2 * margin;
  if (barWidth <= 0) return;
  const ColourTable& table = colourTableOf(map_);
  for (int x = 0; x < barWidth; ++x) {
    const Rgb c = table[static_cast<std::size_t>(x * 256 / barWidth)];
    painter.setPen(QColor(c.red, c.green, c.blue));
    painter.drawLine(margin + x, 4, margin + x, 4 + barHeight);
  }
  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics metrics(painter.font());
  for (const ColourBarLabel& label : labels_) {
    const int x = margin + (label.level * barWidth + 128) / 256;
    painter.drawLine(x, 4 + barHeight, x, 8 + barHeight);
    const QString text = QString::fromStdString(label.text);
    // Centred under its tick, but kept inside the window at both ends.
    const int textWidth = metrics.horizontalAdvance(text);
    const int left = std::clamp(x - textWidth / 2, 2, std::max(2, width() - textWidth - 2));
    painter.drawText(left, 10 + barHeight + metrics.ascent(), text);
  }
}

}  // namespace vv
