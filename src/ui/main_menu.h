// The items of the main window's "&File" menu (with "Extra tools:") and
// "&Help" menu, named as in the window layout, entered in the window's
// table of controls. The window connects them to its handlers; the View menu
// (ui/view_menu.h) stands between the two.
#pragma once

class QMenuBar;

namespace vv {

struct MainWindowWidgets;

void buildFileMenu(QMenuBar* menuBar, MainWindowWidgets& ui);
void buildHelpMenu(QMenuBar* menuBar, MainWindowWidgets& ui);

}  // namespace vv
