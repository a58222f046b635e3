// The viewer as the desktop knows it: its application id, its icon and its
// name on the session bus.
#pragma once

#include <QIcon>

namespace vv {

// The application id (reverse DNS), the name of the menu entry's file
// without ".desktop" and of the icon: "org.veskavue.veskavue".
const char* applicationId();

// The application's icon at every size there is: the PNGs of the hicolor
// folder beside the program (../share/icons/hicolor, in the build tree and in
// an installed one alike; Qt reads no SVG without its SVG module), else the
// icon theme's icon of that name; a null icon when neither has one.
QIcon applicationIcon();

// Sets the desktop file name (task bars and docks match the windows to the
// menu entry by it; on X11 Qt puts it into every window's properties) and the
// application icon, which every window and dialog shows unless it sets one
// of its own. Call once the QApplication exists.
void setDesktopIdentity();

// The application id as a well-known name on the session bus, held from
// construction to destruction: desktops and scripts find the running viewer
// under it. It stands beside the DDE service's name (dde.veskavue), which
// DDE clients keep using, and replaces nothing. Without a session bus, or
// when another viewer holds the name, it is not had and nothing else
// changes.
class ApplicationBusName {
 public:
  ApplicationBusName();
  ~ApplicationBusName();
  ApplicationBusName(const ApplicationBusName&) = delete;
  ApplicationBusName& operator=(const ApplicationBusName&) = delete;

  bool owned() const { return owned_; }

 private:
  bool owned_ = false;
};

}  // namespace vv
