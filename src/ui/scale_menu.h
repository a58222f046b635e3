// The Scale menu as a region of the main window: the display scale of the
// picture, BMP saving and the batches (fits/display_scale.h): the limit rules
// with typed limits (asked for as physical values), the stretches, inversion,
// the NaN colour and the colour map (fits/colour_map.h), remembered in the
// [display] section of veskavue.conf (viewer/display_settings.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "fits/display_scale.h"

class QAction;
class QMenuBar;
class QWidget;

namespace vv {

class DialogProvider;

class ScaleMenu : public QObject {
  Q_OBJECT

 public:
  // The menu goes into menuBar just before "Help"; owner owns the boxes and
  // the region. dialogs outlives it.
  ScaleMenu(QWidget* owner, QMenuBar* menuBar, DialogProvider& dialogs);

  // Reads the choice kept at settingsPath; before the call the standard rule
  // holds and nothing is saved.
  void setUp(const std::string& settingsPath);
  const DisplayScale& scale() const { return scale_; }
  // A choice: kept, saved (a failure is told as a warning), and chosen
  // emitted for the shown picture to follow.
  void choose(const DisplayScale& scale);

 signals:
  void chosen();

 private:
  void showChecks();

  QWidget* owner_;
  DialogProvider& dialogs_;
  DisplayScale scale_;
  std::string settingsPath_;
  // The menu's items; empty once the menu is gone.
  std::vector<std::pair<QAction*, ScaleLimits>> limits_;
  std::vector<std::pair<QAction*, ScaleStretch>> stretches_;
  std::vector<std::pair<QAction*, Rgb>> nanColours_;
  std::vector<std::pair<QAction*, ColourMap>> colourMaps_;
  QAction* invert_ = nullptr;
  QAction* typedLimits_ = nullptr;
  // "Typed limits...": LOW,HIGH asked for (the typed ones as they are), a
  // text that does not read refused in an error box, the choice unchanged.
  void askTypedLimits();
};

}  // namespace vv
