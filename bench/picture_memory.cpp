// Resident memory of the viewer's windows showing pictures one after the
// other: each FITS file named is opened through the File menu's "Load FITS
// file" (a fresh image window, auto-range as ticked, render, paint,
// offscreen), and after each, once the replaced window is gone as the event
// loop lets it go, the process's peak and present resident size are printed.
//   picture_memory FILE...      prints "FILE peak_kib resident_kib" a line
#include <cstdio>
#include <cstring>
#include <string>

#include <QAction>
#include <QApplication>
#include <QMainWindow>

#include "driven_viewer.h"
#include "ui/app_state.h"
#include "ui/image_window.h"
#include "ui/main_window_widgets.h"
#include "support/fake_dialogs.h"

namespace {

// A field of /proc/self/status in KiB (VmHWM: the peak, VmRSS: now).
long statusKiB(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
      kib = std::strtol(line + n + 1, nullptr, 10);
      break;
    }
  std::fclose(f);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: picture_memory FILE...\n", stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  vv::AppState app;
  app.extractionLibraryPath = VV_GETDSS_LIBRARY;
  vv::test::FakeDialogs dialogs;
  vv::bench::DrivenViewer viewer(app, dialogs);
  viewer.window().show();
  for (int i = 1; i < argc; ++i) {
    dialogs.openAnswers.push_back({QString::fromLocal8Bit(argv[i])});
    viewer.widgets().LoadFITSfile1->trigger();
    viewer.imageWindow().Image1->repaint();
    // What the event loop does once the handler returns: the window of the
    // previous picture, replaced by a fresh one, goes (deleteLater).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    if (!dialogs.messages.empty()) {
      std::fprintf(stderr, "picture_memory: %s was not loaded\n", argv[i]);
      return 1;
    }
    std::printf("%s %ld %ld\n", argv[i], statusKiB("VmHWM"), statusKiB("VmRSS"));
  }
  return 0;
}
