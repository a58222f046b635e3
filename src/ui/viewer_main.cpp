#include "ui/viewer_main.h"

#include <QApplication>

#include "ui/app_state.h"
#include "ui/dialog_provider.h"
#include "ui/main_window.h"

namespace vv {

int runViewer(int argc, char** argv) {
  QApplication application(argc, argv);
  QGuiApplication::setApplicationDisplayName(QStringLiteral("VESKAVUE"));
  AppState state;
  for (int i = 1; i < argc; ++i) state.arguments.emplace_back(argv[i]);
  QtDialogProvider dialogs;
  Tmainwindow mainwindow(state, dialogs);
  mainwindow.show();
  return application.exec();
}

}  // namespace vv
