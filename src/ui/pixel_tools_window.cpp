#include "ui/pixel_tools_window.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "fits/raster.h"
#include "ui/application_title.h"
#include "viewer/pixel_table.h"

namespace vv {

namespace {

constexpr int kSizes[] = {5, 7, 9};
constexpr int kMagnifications[] = {4, 8, 16};

}  // namespace

PixelToolsWindow::PixelToolsWindow(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName(QStringLiteral("PixelTools"));
  setWindowTitle(QStringLiteral("Pixel table"));
  showApplicationTitle(this);
  auto* layout = new QVBoxLayout(this);
  auto* choices = new QHBoxLayout;
  sizes_ = new QComboBox(this);
  sizes_->setObjectName(QStringLiteral("PixelTableSize"));
  for (int n : kSizes) sizes_->addItem(QStringLiteral("%1 \u00d7 %1").arg(n), n);
  magnifications_ = new QComboBox(this);
  magnifications_->setObjectName(QStringLiteral("Magnification"));
  for (int m : kMagnifications) magnifications_->addItem(QStringLiteral("%1\u00d7").arg(m), m);
  choices->addWidget(sizes_);
  choices->addWidget(magnifications_);
  choices->addStretch();
  layout->addLayout(choices);
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("PixelTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(table_, 1);
  magnifier_ = new QLabel(this);
  magnifier_->setObjectName(QStringLiteral("Magnifier"));
  magnifier_->setFixedSize(kMagnifierSize, kMagnifierSize);
  layout->addWidget(magnifier_, 0, Qt::AlignHCenter);
  setTableSize(5);
  resize(560, 420);
}

int PixelToolsWindow::tableSize() const { return sizes_->currentData().toInt(); }

void PixelToolsWindow::setTableSize(int n) {
  const int index = sizes_->findData(n);
  if (index >= 0) sizes_->setCurrentIndex(index);
}

int PixelToolsWindow::magnification() const { return magnifications_->currentData().toInt(); }

void PixelToolsWindow::setMagnification(int m) {
  const int index = magnifications_->findData(m);
  if (index >= 0) magnifications_->setCurrentIndex(index);
}

void PixelToolsWindow::showAt(const Raster& picture, const PictureSamples* samples, int x, int y) {
  // The table, its headers the FITS pixel numbers.
  const int n = tableSize(), half = n / 2;
  if (table_->rowCount() != n) {
    table_->setRowCount(n);
    table_->setColumnCount(n);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        auto* cell = new QTableWidgetItem;
        cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (r == half && c == half) {
          cell->setBackground(palette().color(QPalette::Highlight));
          cell->setForeground(palette().color(QPalette::HighlightedText));
        }
        table_->setItem(r, c, cell);
      }
    for (int k = 0; k < n; ++k) {
      table_->setVerticalHeaderItem(k, new QTableWidgetItem);
      table_->setHorizontalHeaderItem(k, new QTableWidgetItem);
    }
  }
  PixelTable cells;
  if (samples) cells = pixelTableAt(*samples, x, y, n);
  for (int r = 0; r < n; ++r) {
    table_->verticalHeaderItem(r)->setText(QString::number(y + half - r));
    for (int c = 0; c < n; ++c)
      table_->item(r, c)->setText(samples ? QString::fromStdString(cells.at(c, r)) : "-");
  }
  for (int c = 0; c < n; ++c)
    table_->horizontalHeaderItem(c)->setText(QString::number(x - half + c));

  // The magnifier: the picture's pixels about (x, y), nearest, the rest of
  // the window's colour.
  const int m = magnification(), shown = kMagnifierSize / m;
  const int column = x - 1, row = picture.height() - y;  // the raster's, top-down
  first_ = QPoint(column - shown / 2, row - shown / 2);
  magnified_ = QImage(kMagnifierSize, kMagnifierSize, QImage::Format_RGB32);
  magnified_.fill(palette().color(QPalette::Window));
  for (int j = 0; j < shown; ++j) {
    const int r = first_.y() + j;
    if (r < 0 || r >= picture.height()) continue;
    std::uint8_t bgr[3];
    for (int i = 0; i < shown; ++i) {
      const int c = first_.x() + i;
      if (c < 0 || c >= picture.width()) continue;
      const std::uint8_t* p =
          picture.row(r) + static_cast<std::ptrdiff_t>(c) * picture.bytesPerPixel();
      if (picture.colour())
        std::copy(p, p + 3, bgr);
      else
        bgr[0] = bgr[1] = bgr[2] = p[0];
      const QRgb rgb = qRgb(bgr[2], bgr[1], bgr[0]);
      for (int dy = 0; dy < m; ++dy) {
        auto* line = reinterpret_cast<QRgb*>(magnified_.scanLine(j * m + dy));
        std::fill(line + i * m, line + (i + 1) * m, rgb);
      }
    }
  }
  QPainter painter(&magnified_);
  painter.setPen(QColor(255, 0, 0));
  const int middle = (column - first_.x()) * m + m / 2;
  const int centre = (row - first_.y()) * m + m / 2;
  painter.drawLine(middle, 0, middle, kMagnifierSize - 1);
  painter.drawLine(0, centre, kMagnifierSize - 1, centre);
  painter.end();
  magnifier_->setPixmap(QPixmap::fromImage(magnified_));
}

}  // namespace vv
