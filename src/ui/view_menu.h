// The View menu as a region of the main window: what the coordinate overlay
// shows over the picture (grid, compass and scale bar, target marker), an
// instrument's fields over it (the instruments of instruments.conf) and
// "Save finder chart...", enabled while a picture is shown.
#pragma once

#include <vector>

#include <QObject>

#include "ui/picture_overlay.h"

class QMenuBar;

namespace vv {

struct MainWindowWidgets;

class ViewMenu : public QObject {
  Q_OBJECT

 public:
  // Adds the menu to menuBar and enters its items in ui.
  ViewMenu(QObject* parent, QMenuBar* menuBar, MainWindowWidgets& ui);

  // What is ticked now.
  PictureOverlay::Shown shown() const;
  // The fields of the instrument chosen (none for "None").
  std::vector<InstrumentField> fields() const;

 signals:
  // An overlay item was ticked or cleared.
  void overlayChanged();
  void finderChartAsked();

 private:
  MainWindowWidgets& ui_;
};

}  // namespace vv
