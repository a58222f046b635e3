// The application title: what X11 task bars show for the program (the icon
// text of every top-level window), and the title of the error boxes. Never a
// part of a window's caption: Qt's application display name, which it would
// append to every caption, stays unset.
#pragma once

#include <QString>

class QWidget;

namespace vv {

// "VESKAVUE" until set otherwise (". . . . ." while a request runs).
QString applicationTitle();
// Sets the title and the icon text of every top-level window.
void setApplicationTitle(const QString& title);
// Gives window the current title as its icon text (for windows made later).
void showApplicationTitle(QWidget* window);

}  // namespace vv
