// The region edit mode of a picture window: while it is on, a left press on
// empty picture draws a region of the chosen shape (dragged out from the
// press; a click alone gives one of 8 screen pixels), a left press on a
// region moves it or, on its outline, resizes it, and a right click or the
// Delete key deletes the region last taken. The buttons' presses then go to
// the edit alone; with the mode off the picture's buttons do what they did,
// and pointer moves always reach the readout.
#pragma once

#include <cstddef>
#include <optional>

#include <QObject>
#include <QPoint>

#include "viewer/region_file.h"

class QWidget;

namespace vv {

class PictureOverlay;
struct ShownImage;

class RegionEditor : public QObject {
  Q_OBJECT

 public:
  // control shows the picture the overlay draws over, in window; document
  // holds the regions. All outlive this object.
  RegionEditor(QWidget* window, QWidget* control, const PictureOverlay& overlay,
               ShownImage& document);

  // The mode is the document's regionEditMode: the shape new regions get,
  // none when it is off.
  // The entry of document.regions last drawn, moved or resized, if any.
  std::optional<std::size_t> taken() const { return taken_; }

  // How near [screen pixel] a press must be to a region or its outline.
  static constexpr double kReach = 4;

 signals:
  // The regions changed: they must be drawn again.
  void regionsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool press(QPoint at, Qt::MouseButton button);
  void drag(QPoint at);
  void deleteTaken();

  QWidget* window_;
  QWidget* control_;
  const PictureOverlay& overlay_;
  ShownImage& document_;
  std::optional<std::size_t> taken_;
  enum class Drag { none, draw, move, resize } drag_ = Drag::none;
  QPoint lastAt_;
};

}  // namespace vv
