#include "ui/picture_control.h"

#include <algorithm>
#include <vector>

#include <QMouseEvent>
#include <QPainter>

#include "fits/box_average.h"

namespace vv {

namespace {

// The image format of the raster's rows: grey, or blue, green, red.
QImage::Format imageFormatOf(const Raster& raster) {
  return raster.colour() ? QImage::Format_BGR888 : QImage::Format_Grayscale8;
}
// The raster's rows as an image for showing, read only; it must not outlive
// them.
QImage shownImageOver(const Raster& raster) {
  return QImage(raster.data(), raster.width(), raster.height(),
                static_cast<qsizetype>(raster.stride()), imageFormatOf(raster));
}

// The cross-hair as horizontal runs of set pixels, made once from the mask;
// runs never overlap, so every set pixel is inverted exactly once.
const std::vector<QRect>& crossHairRuns() {
  static const std::vector<QRect> runs = [] {
    std::vector<QRect> r;
    constexpr int n = PictureControl::kCrossHairSize;
    for (int row = 0; row < n; ++row)
      for (int column = 0; column < n;) {
        if (!PictureControl::crossHairPixel(column, row)) {
          ++column;
          continue;
        }
        int end = column;
        while (end < n && PictureControl::crossHairPixel(end, row)) ++end;
        r.emplace_back(column, row, end - column, 1);
        column = end;
      }
    return r;
  }();
  return runs;
}

}  // namespace

QImage imageOver(Raster& raster) {
  return QImage(raster.data(), raster.width(), raster.height(),
                static_cast<qsizetype>(raster.stride()), imageFormatOf(raster));
}

PictureControl::PictureControl(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Image1"));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::BlankCursor);
}

bool PictureControl::crossHairPixel(int column, int row) {
  if (column < 0 || column >= kCrossHairSize || row < 0 || row >= kCrossHairSize) return false;
  if (column == 16 && (row <= 12 || row >= 20)) return true;
  if (row == 16 && (column <= 13 || column >= 19)) return true;
  if ((row == 13 || row == 19) && column >= 15 && column <= 17) return true;
  if ((row == 14 || row == 18) && (column == 14 || column == 18)) return true;
  if (row >= 15 && row <= 17 && (column == 13 || column == 19)) return true;
  return false;
}

int PictureControl::sourceIndex(int controlPixel, int controlSize, int pictureSize) {
  if (controlSize <= 0 || pictureSize <= 0) return 0;
  // The picture pixel under the centre of the control pixel.
  const long long index =
      (2LL * controlPixel + 1) * pictureSize / (2LL * static_cast<long long>(controlSize));
  return static_cast<int>(index < 0 ? 0 : index >= pictureSize ? pictureSize - 1 : index);
}

const Raster* PictureControl::shownPicture() const {
  if (!picture_ || picture_->empty()) return picture_;
  const int w = std::min(width(), picture_->width()), h = std::min(height(), picture_->height());
  if (w <= 0 || h <= 0 || (w == picture_->width() && h == picture_->height())) return picture_;
  if (shrunk_.width() != w || shrunk_.height() != h) {
    try {
      shrunk_ = boxAveraged(*picture_, w, h);
    } catch (const std::bad_alloc&) {
      shrunk_ = Raster();
      return picture_;  // no memory for the copy: the picture's own pixels
    }
  }
  return &shrunk_;
}

int PictureControl::displayedRed(int x, int y) const {
  const Raster* shown = shownPicture();
  if (!shown || shown->empty() || x < 0 || y < 0 || x >= width() || y >= height())
    return palette().color(QPalette::Window).red();
  const int sx = sourceIndex(x, width(), shown->width());
  const int sy = sourceIndex(y, height(), shown->height());
  return shown->redAt(sx, sy);
}

QRect PictureControl::crossHairRect(QPoint at) const {
  return QRect(at.x() - kCrossHairHotspot, at.y() - kCrossHairHotspot, kCrossHairSize,
               kCrossHairSize);
}

void PictureControl::moveCrossHair(QPoint to) {
  if (crossHairShown_) update(crossHairRect(crossHairAt_));
  crossHairAt_ = to;
  crossHairShown_ = true;
  update(crossHairRect(to));
}

void PictureControl::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect() & rect();
  const Raster* shown = shownPicture();
  if (!shown || shown->empty()) {
    painter.fillRect(area, palette().color(QPalette::Window));
  } else if (shown->width() == width() && shown->height() == height()) {
    // Only the exposed part, read straight from the raster's rows: no copy
    // of the picture is made for a paint.
    painter.drawImage(area.topLeft(), shownImageOver(*shown), area);
  } else if (!area.isEmpty()) {
    // Stretched by the same nearest-pixel rule as displayedRed, so the readout
    // always names what is shown; only the exposed part is made.
    QImage part(area.size(), QImage::Format_RGB32);
    std::vector<int> columns(static_cast<std::size_t>(area.width()));
    for (int i = 0; i < area.width(); ++i)
      columns[static_cast<std::size_t>(i)] = sourceIndex(area.left() + i, width(), shown->width());
    for (int j = 0; j < area.height(); ++j) {
      const std::uint8_t* src = shown->row(sourceIndex(area.top() + j, height(), shown->height()));
      auto* dst = reinterpret_cast<QRgb*>(part.scanLine(j));
      if (shown->colour()) {
        for (int c : columns)
          *dst++ =
              0xff000000u | (QRgb{src[3 * c + 2]} << 16) | (QRgb{src[3 * c + 1]} << 8) | src[3 * c];
      } else {
        for (int c : columns) *dst++ = 0xff000000u | (QRgb{src[c]} * 0x010101u);
      }
    }
    painter.drawImage(area.topLeft(), part);
  }
  // On top of the picture, at the screen's resolution; the cross-hair's
  // exclusive-or then inverts whatever is shown.
  if (overlay_ && picture_ && !picture_->empty()) overlay_->paint(painter, rect(), logicalDpiX());
  if (fixedMark_) {
    painter.setPen(QColor(0, 255, 0));
    painter.drawLine(0, fixedMark_->y(), width() - 1, fixedMark_->y());
    painter.drawLine(fixedMark_->x(), 0, fixedMark_->x(), height() - 1);
  }
  if (crossHairShown_) {
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QPoint origin = crossHairRect(crossHairAt_).topLeft();
    for (const QRect& run : crossHairRuns()) painter.fillRect(run.translated(origin), Qt::white);
  }
}

void PictureControl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  moveCrossHair(at);
  emit mouseMoved(at.x(), at.y());
}

void PictureControl::mousePressEvent(QMouseEvent* event) { emit mousePressed(event->buttons()); }

void PictureControl::enterEvent(QEnterEvent* event) { moveCrossHair(event->position().toPoint()); }

void PictureControl::leaveEvent(QEvent*) {
  hideCrossHair();
  emit pointerLeft();
}

void PictureControl::hideCrossHair() {
  if (crossHairShown_) update(crossHairRect(crossHairAt_));
  crossHairShown_ = false;
}

}  // namespace vv
