#include "ui/viewer_main.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

#include "links/link_settings.h"
#include "ui/app_state.h"
#include "ui/desktop_identity.h"
#include "ui/dialog_provider.h"
#include "ui/main_window.h"
#include "ui/quit_signals.h"
#include "ui/sky_files_menu.h"
#include "ui/startup.h"
#include "viewer/decode_settings.h"
#include "viewer/command_line.h"
#include "viewer/config_file.h"
#include "viewer/display_settings.h"
#include "viewer/overlay_arguments.h"
#include "viewer/start_arguments.h"

namespace vv {

int runViewer(int argc, char** argv) {
  // Before Qt: without a display it would abort instead of saying why.
  if (const std::optional<EarlyEnd> end =
          earlyEndFor(std::vector<std::string>(argv + std::min(argc, 1), argv + argc),
                      currentDisplayEnvironment())) {
    std::fputs(end->out.c_str(), stdout);
    std::fputs(end->err.c_str(), stderr);
    return end->status;
  }
  chooseStartPlatform(argc, argv);
  QApplication application(argc, argv);
  setDesktopIdentity();
  // Before any file is decoded (those named at start too).
  if (const std::string bad = applyDecodeSettings(configFilePath()); !bad.empty())
    std::fprintf(stderr, "veskavue: %s\n", bad.c_str());
  AppState state;
  for (int i = 1; i < argc; ++i) state.arguments.emplace_back(argv[i]);
  const OverlayFiles figures = takeOverlayFiles(state.arguments);  // checked by earlyEndFor
  state.regionsFile = figures.regions;
  state.catalogueFile = figures.catalogue;
  if (std::vector<std::string> files = filesToOpen(state.arguments); !files.empty()) {
    state.arguments = {files.front()};
    state.moreFiles.assign(files.begin() + 1, files.end());
  }
  // Without a screen nobody could answer a message box: messages go to
  // standard error.
  QtDialogProvider windowDialogs;
  ConsoleDialogProvider consoleDialogs;
  const bool headless = runningHeadless();
  DialogProvider& dialogs = headless ? static_cast<DialogProvider&>(consoleDialogs) : windowDialogs;
  Tmainwindow mainwindow(state, dialogs);
  const StartupOutcome outcome = startupOutcome(mainwindow);
  if (outcome.exitStatus) return *outcome.exitStatus;
  if (outcome.batchStopped && headless) return kBatchStoppedStatus;
  mainwindow.useRecentFiles(configFilePath());
  mainwindow.setUpLinks(configFilePath());
  mainwindow.setUpDisplayScale(displaySettingsPath());
  mainwindow.show();
  const ApplicationBusName busName;
  mainwindow.skyFiles().openGiven(state.regionsFile, state.catalogueFile);
  // Until the window is gone: SIGTERM and SIGINT leave the loop as Ctrl+Q.
  const QuitOnSignals quitOnSignals;
  return application.exec();
}

}  // namespace vv
