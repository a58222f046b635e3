// The frames of a picture window: a bar of tabs over the picture, one a
// frame, shown while there is more than the window's own picture. Later
// frames lie on the first frame's pixel grid (viewer/frame_set.h) and are
// shown in the window's own picture control, so the zoom, the scrolled place
// and the cross-hair stay as they are when another frame is shown. Blink
// shows the frames in turn at a chosen interval (key B); Tile shows them side
// by side, each in a control of its own that follows the first one's zoom
// and scrolling.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "fits/resample.h"
#include "viewer/frame_set.h"

class QAction;
class QDoubleSpinBox;
class QHBoxLayout;
class QScrollArea;
class QTabBar;
class QTimer;
class QWidget;

namespace vv {

class DialogProvider;
class PictureControl;
class TRealsky;
struct DialogMemory;

class FramePanel : public QObject {
  Q_OBJECT

 public:
  FramePanel(TRealsky* window, DialogProvider& dialogs);
  ~FramePanel() override;

  // Asks for a FITS file and adds it as the last frame, matched by how and
  // shown at once; throws std::runtime_error with the reason (nothing changes).
  void askForFrame(Interpolation how = Interpolation::bilinear);
  // path as the last frame, matched by how onto the window's picture; throws
  // std::runtime_error with the reason (for the handler's guard).
  void addFrame(const std::string& path, Interpolation how = Interpolation::bilinear);

  // The difference of the frame shown (or the last frame of a file) minus
  // the first as the last frame, shown at once (viewer/frame_set.h); throws
  // std::runtime_error without a frame to make it of.
  void addDifference();

  int count() const { return 1 + static_cast<int>(frames_.later()); }
  int current() const { return current_; }
  void showFrame(int index);
  const FrameSet& frames() const { return frames_; }
  QTabBar* tabBar() const { return tabs_; }
  DialogProvider& dialogs() const { return dialogs_; }

  bool blinking() const;
  void setBlinking(bool on);
  // Milliseconds between two frames of the blink (500 at first).
  int blinkInterval() const;
  void setBlinkInterval(int milliseconds);

  bool tiled() const { return tiled_; }
  void setTiled(bool on);
  // The control showing frame index side by side with the others while
  // tiled (the window's own for the first); nullptr otherwise.
  PictureControl* tileControl(int index) const;

  // The frames after the first take the window's display scale, their
  // limits found in their own values.
  void matchScale();

  // The readout of the frame shown under the pointer at over the window's
  // picture control, when that is a later frame; nullopt for the first.
  std::optional<FrameSet::Readout> readoutOfShownFrame(const PointerAt& at) const;
  // The window's own picture was made again: the later frames follow it
  // onto its grid when it is of another file.
  void pictureReplaced();

 signals:
  void frameShown(int index);
  void framesChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshTabs();
  // After frames were added or dropped: the tabs, the tiles, then frame show.
  void frameListChanged(int show);
  void placeTiles();
  void tilePointerMoved(int index, int x, int y);
  TRealsky* window_;
  DialogProvider& dialogs_;
  FrameSet frames_;
  int current_ = 0;
  QWidget* bar_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QDoubleSpinBox* interval_ = nullptr;
  QTimer* blink_ = nullptr;
  QAction* blinkKey_ = nullptr;
  bool tiled_ = false;
  int untiledWidth_ = 0;    // the window's width before the tiling
  QWidget* row_ = nullptr;  // the window's scroll area and the tiles, made at the first tiling
  QHBoxLayout* rowLayout_ = nullptr;
  struct Tile {
    QScrollArea* area;
    PictureControl* control;
  };
  std::vector<Tile> tiles_;
  std::unique_ptr<DialogMemory> dialogMemory_;
};

}  // namespace vv
