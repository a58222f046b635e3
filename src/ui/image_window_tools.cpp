// The image window's tools beside the Parts' readout: the samples of the
// picture's file, the readout bar, what the tools are told under the pointer
// or the fixed cross-hair, and the cross-hair mode (TRealsky, image_window.h).
#include "ui/image_window.h"

#include <algorithm>
#include <cmath>

#include <QLabel>
#include <QStringList>

#include "ui/picture_control.h"
#include "viewer/readout_bar.h"

namespace vv {

const PictureSamples& TRealsky::pictureSamples() {
  if (!samples_ || !samples_->describe(document_.file, document_.fits.header))
    samples_ = std::make_unique<PictureSamples>(document_.file, document_.fits.header);
  return *samples_;
}

void TRealsky::showTools(const PointerReadout& readout, const std::optional<StoredSample>& sample,
                         bool dssPolynomial) {
  if (readoutBar_->isVisibleTo(this)) {
    QStringList lines;
    for (const std::string& line :
         readoutBarLines(document_.fits.header, readout, dssPolynomial, sample))
      lines << QString::fromStdString(line);
    readoutBar_->setText(lines.join('\n'));
  }
  emit toolPixelChanged(static_cast<int>(std::lround(readout.pixelX)),
                        static_cast<int>(std::lround(readout.pixelY)));
}

void TRealsky::showToolsAtControl(QPoint control) {
  const PointerAt at = pointerAt(*Image1, control.x(), control.y());
  const std::optional<PointerReadout> readout = readoutAt(document_.fits.header, at);
  if (!readout) return;
  fixedAt_ = QPoint(static_cast<int>(std::lround(readout->pixelX)),
                    static_cast<int>(std::lround(readout->pixelY)));
  Image1->setFixedMark(control);
  showTools(*readout, pictureSamples().at(readout->pixelX, readout->pixelY), at.dssPolynomial);
}

void TRealsky::setCrossHairMode(bool on) {
  crossHairMode_ = on;
  if (on) return;
  fixedAt_.reset();
  Image1->setFixedMark(std::nullopt);
}

void TRealsky::moveCrossHairBy(int dx, int dy) {
  const int w = document_.fits.header.naxis1, h = document_.fits.header.naxis2;
  if (!fixedAt_ || w <= 0 || h <= 0) return;
  const int x = std::clamp(fixedAt_->x() + dx, 1, w), y = std::clamp(fixedAt_->y() + dy, 1, h);
  // The control pixel whose centre lies in that picture pixel's.
  const double sx = double(Image1->width()) / w, sy = double(Image1->height()) / h;
  showToolsAtControl(QPoint(static_cast<int>(std::floor((x - 0.5) * sx)),
                            static_cast<int>(std::floor((h - y + 0.5) * sy))));
}

int TRealsky::readoutBarHeight() const {
  return readoutBar_->isVisibleTo(this) ? readoutBar_->height() : 0;
}

void TRealsky::setReadoutBarShown(bool shown) {
  if (shown == readoutBar_->isVisibleTo(this)) return;
  const int area = clientHeight();
  readoutBar_->setVisible(shown);
  setClientSize(width(), area);
}

QString TRealsky::readoutBarText() const { return readoutBar_->text(); }

PhysicalScaling TRealsky::physicalScaling() { return pictureSamples().scaling(); }

}  // namespace vv
