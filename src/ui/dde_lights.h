// The DDE lights: the two labels of the main window that show the state of
// the DDE conversations ("DDE server" for the one with the planetarium,
// "DDE client" for the one offered to other programs), italic until a first
// link is made, then green while open and red with "<X>" once lost.
#pragma once

class QLabel;
class QString;
class QWidget;

namespace vv {

struct MainWindowWidgets;

class DdeLights {
 public:
  // Makes Labelserver and Labelclient in client at the layout scale and
  // enters them in ui.
  DdeLights(QWidget* client, double layoutScale, MainWindowWidgets& ui);

  void DdeClientConv1Open();
  void DdeClientConv1Close();
  void outputOpen();
  void outputClose();
  // The server's bus name is taken: the client light says so (red, "<X>",
  // and its hint names the bus name).
  void outputNameTaken(const QString& busName);

 private:
  QLabel* server_;
  QLabel* client_;
};

}  // namespace vv
