// The viewer's main window as the benchmark programs drive it: made on the
// state and dialogs given, shown, its controls typed and pressed, its image
// window and viewer options read. The window's own header stays behind
// driven_viewer.cpp.
#pragma once

#include <memory>
#include <string>

class QMainWindow;

namespace vv {

struct AppState;
class DialogProvider;
struct MainWindowWidgets;
class TRealsky;
class Tmainwindow;
class ViewerControls;

namespace bench {

class DrivenViewer {
 public:
  // state and dialogs outlive the viewer.
  DrivenViewer(AppState& state, DialogProvider& dialogs);
  ~DrivenViewer();
  DrivenViewer(const DrivenViewer&) = delete;
  DrivenViewer& operator=(const DrivenViewer&) = delete;

  QMainWindow& window();
  MainWindowWidgets& widgets();
  // The current image window.
  TRealsky& imageWindow();
  ViewerControls& controls();
  // The window has been painted: DDE and the links are taken from now on.
  bool ddeReady();
  // The image request, as "Get It" makes it.
  void getIt();
  // The links of the veskavue.conf at settingsPath, and their end.
  void setUpLinks(const std::string& settingsPath);
  void closeLinks();

 private:
  std::unique_ptr<Tmainwindow> window_;
};

// main() of a benchmark program that drives the windows: without a display,
// an offscreen screen of 1920 x 1080, a common desktop (a window, and so a
// repaint, never grows beyond its screen), then every benchmark once.
// name tells the screen's file in the temporary folder apart.
int runOffscreenBenchmarks(int argc, char** argv, const char* name);

}  // namespace bench
}  // namespace vv
