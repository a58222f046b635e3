// The frame items of the View menu, acting on the picture window shown now:
// "Add frame…" (another file matched onto its picture by the interpolation
// ticked in "Frame interpolation"), "Blink frames",
// "Tile frames", "Match frame scales" and "Difference frame". Their states follow that window's
// frames whenever the menu opens.
#pragma once

#include <functional>

#include <QObject>

#include "fits/resample.h"

class QAction;
class QMenu;

namespace vv {

class TRealsky;

class FrameMenu : public QObject {
  Q_OBJECT

 public:
  // Adds the items at the end of view; currentWindow names the picture
  // window they act on (may be null).
  FrameMenu(QObject* parent, QMenu* view, std::function<TRealsky*()> currentWindow);

  QAction* addFrame() const { return addFrame_; }
  QAction* blink() const { return blink_; }
  QAction* tile() const { return tile_; }
  QAction* matchScale() const { return matchScale_; }
  // The interpolation a frame added next is matched by (bilinear at first).
  Interpolation interpolation() const { return how_; }
  // The items' enabled and ticked states as the current window's frames are.
  void follow();

 private:
  std::function<TRealsky*()> currentWindow_;
  QAction* addFrame_ = nullptr;
  QAction* blink_ = nullptr;
  QAction* tile_ = nullptr;
  QAction* matchScale_ = nullptr;
  QAction* difference_ = nullptr;
  Interpolation how_ = Interpolation::bilinear;
};

}  // namespace vv
