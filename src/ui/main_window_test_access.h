// For tests only: the main window's controls and menu items, which the window
// keeps to itself. Tests press, type and read through these.
#pragma once

#include "ui/dde_link.h"
#include "ui/main_window.h"
#include "ui/main_window_widgets.h"
#include "ui/request_panel.h"

namespace vv {

class MainWindowTestAccess {
 public:
  static MainWindowWidgets& widgets(Tmainwindow& window) { return window.ui_; }
  // The DDE link, made with the window.
  static DdeLink* ddeLink(Tmainwindow& window) { return window.dde_.get(); }
  static RequestPanel& requestPanel(Tmainwindow& window) { return *window.requestPanel_; }
};

// widgetsOf(window).Edit1 and so on.
inline MainWindowWidgets& widgetsOf(Tmainwindow& window) {
  return MainWindowTestAccess::widgets(window);
}

// The window has been painted: its DDE link takes what arrives.
inline bool ddeReadyOf(Tmainwindow& window) {
  return MainWindowTestAccess::ddeLink(window)->ready();
}

}  // namespace vv
