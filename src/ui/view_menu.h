// The View menu as a region of the main window: what the coordinate overlay
// shows over the picture (grid, compass and scale bar, target marker), an
// instrument's fields over it (the instruments of instruments.conf),
// "Save finder chart...", enabled while a picture is shown, and the image
// window's zooms beside the wheel's: Fit (F), 1:1 (1) and "Keep zoom for new
// fields", its readout bar ("Status bar"), the last two kept in the [view]
// section of veskavue.conf (viewer/view_settings.h), and the pixel table and
// magnifier window (ui/pixel_tools_window.h) and the colour bar
// (ui/colour_bar_window.h) following that window; then the
// frames of that window (ui/frame_menu.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "ui/picture_overlay.h"

class QAction;
class QMenuBar;
class QWidget;

namespace vv {

class DialogProvider;
class ColourBarWindow;
class PixelToolsWindow;
class FrameMenu;
class TRealsky;
struct MainWindowWidgets;

class ViewMenu : public QObject {
  Q_OBJECT

 public:
  // Adds the menu to menuBar and enters its items in ui; owner owns the
  // region and the boxes. dialogs outlives it.
  ViewMenu(QWidget* owner, QMenuBar* menuBar, MainWindowWidgets& ui, DialogProvider& dialogs);

  // Reads the choices kept at settingsPath; before the call the defaults
  // hold and nothing is saved.
  void setUp(const std::string& settingsPath);
  // window becomes the one the items act on; it shows what is ticked.
  void applyTo(TRealsky& window);
  FrameMenu* frames() const { return frames_; }

  // What is ticked now.
  PictureOverlay::Shown shown() const;
  // The fields of the instrument chosen (none for "None").
  std::vector<InstrumentField> fields() const;

 signals:
  // An overlay item was ticked or cleared.
  void overlayChanged();
  void finderChartAsked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* owner_;
  MainWindowWidgets& ui_;
  DialogProvider& dialogs_;
  std::string settingsPath_;
  QPointer<TRealsky> window_;
  QAction* zoomFit_ = nullptr;
  QAction* zoomOne_ = nullptr;
  QAction* keepZoom_ = nullptr;
  FrameMenu* frames_ = nullptr;
  QAction* statusBar_ = nullptr;
  QAction* pixelTools_ = nullptr;
  PixelToolsWindow* toolsWindow_ = nullptr;  // made when first asked for
  QMetaObject::Connection toolsFollow_;
  QAction* colourBar_ = nullptr;
  ColourBarWindow* colourBarWindow_ = nullptr;  // made when first asked for
  QMetaObject::Connection colourBarFollow_;
  void showColourBar();
  void keepSettings();
  void showPixelTools(bool shown);
};

}  // namespace vv
