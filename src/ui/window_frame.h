// Where top-level windows' frames go under a window manager.
#pragma once

#include <functional>

#include <QPoint>

class QWidget;

namespace vv {

// frameTopLeft for a window of w's size, moved onto the nearest screen's free
// area when its title strip would lie off every screen
// (viewer/window_place.h). The frame's size counts the window manager's
// margins once they are known.
QPoint frameOnScreens(const QWidget* w, QPoint frameTopLeft);

// Puts w's frame top-left at frameOnScreens(w, frameTopLeft), and keeps it
// there when w is next shown and framed (for a second after its first framed
// exposure, while the window manager answers what was asked before): X11 window managers place a
// window that was resized before they framed it with its client area at the point asked for, a
// title bar higher each time the place is read back and set.
void placeWindowFrame(QWidget* w, QPoint frameTopLeft);

// Runs handler once, when w is shown for the first time.
void onFirstShow(QWidget* w, std::function<void()> handler);

}  // namespace vv
