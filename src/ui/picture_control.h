// Image1, the picture control of a picture window: the picture stretched over
// it, the overlay on top and the cross-hair drawn as an exclusive-or.
#pragma once

#include <optional>

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "fits/raster.h"
#include "ui/picture_overlay.h"

namespace vv {

// The raster's rows as an image (grey, or blue, green, red) for painting onto
// the picture: it works on the raster's own rows and must not outlive them.
QImage imageOver(Raster& raster);

// Image1: shows the picture stretched to its own size, nearest pixel, and the
// cross-hair drawn as an exclusive-or at the last pointer position (X11
// cursors cannot invert what lies under them). Along an axis where the
// control is smaller than the picture, the picture is first shrunk to the
// control's size by a box filter (fits/box_average.h), made once a size and
// picture, so a zoomed-out view loses no faint pixel.
class PictureControl : public QWidget {
  Q_OBJECT

 public:
  explicit PictureControl(QWidget* parent);

  void setPicture(const Raster* picture) {
    picture_ = picture;
    pictureChanged();
  }
  // The picture's pixels changed (a new picture, lines or text drawn on it):
  // the shrunk copy is made again at the next paint.
  void pictureChanged() {
    shrunk_ = Raster();
    update();
  }
  // What is stretched over the control: the picture, or its shrunk copy.
  const Raster* shownPicture() const;
  // Drawn over the picture when it has something to show (may be null).
  // The fixed cross-hair of the cross-hair mode, across the whole control at
  // control pixel at (none: not drawn).
  void setFixedMark(std::optional<QPoint> at) {
    fixedMark_ = at;
    update();
  }
  void setOverlay(const PictureOverlay* overlay) {
    overlay_ = overlay;
    update();
  }
  // The red component (0..255) displayed at control pixel (x, y), the
  // cross-hair not counted (of the shrunk copy where there is one). Off the control, or with no
  // picture, the background's red.
  int displayedRed(int x, int y) const;
  // The picture pixel that control pixel (x, y) shows (nearest, no smoothing).
  static int sourceIndex(int controlPixel, int controlSize, int pictureSize);

  // The cross-hair drawn at control pixel to, or taken away: a control
  // beside this one shows it where the pointer is over this one.
  void moveCrossHair(QPoint to);
  void hideCrossHair();
  bool crossHairShown() const { return crossHairShown_; }

  // The 32 x 32 cross-hair: hotspot (16, 16), every set pixel inverts.
  static bool crossHairPixel(int column, int row);
  static constexpr int kCrossHairSize = 32;
  static constexpr int kCrossHairHotspot = 16;

 signals:
  void mouseMoved(int x, int y);
  void pointerLeft();
  void mousePressed(Qt::MouseButtons buttons);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRect crossHairRect(QPoint at) const;

  const Raster* picture_ = nullptr;
  mutable Raster shrunk_;  // empty until a paint needs it
  std::optional<QPoint> fixedMark_;
  const PictureOverlay* overlay_ = nullptr;
  bool crossHairShown_ = false;
  QPoint crossHairAt_;
};

}  // namespace vv
