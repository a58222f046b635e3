#include "driven_viewer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <QApplication>

#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

namespace vv::bench {

DrivenViewer::DrivenViewer(AppState& state, DialogProvider& dialogs)
    : window_(std::make_unique<Tmainwindow>(state, dialogs)) {}

DrivenViewer::~DrivenViewer() = default;

QMainWindow& DrivenViewer::window() { return *window_; }

MainWindowWidgets& DrivenViewer::widgets() { return widgetsOf(*window_); }

TRealsky& DrivenViewer::imageWindow() { return *window_->imageWindow(); }

ViewerControls& DrivenViewer::controls() { return window_->controls(); }

bool DrivenViewer::ddeReady() { return ddeReadyOf(*window_); }

void DrivenViewer::getIt() { window_->Button1Click(); }

void DrivenViewer::setUpLinks(const std::string& settingsPath) {
  window_->setUpLinks(settingsPath);
}

void DrivenViewer::closeLinks() { window_->closeLinks(); }

int runOffscreenBenchmarks(int argc, char** argv, const char* name) {
  const std::string screenConfig =
      (std::filesystem::temp_directory_path() / (std::string(name) + "-screen.json")).string();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::ofstream(screenConfig) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, )"
                                << R"("width": 1920, "height": 1080, "logicalDpi": 96}]})";
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screenConfig).c_str());
  }
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(screenConfig);
  return 0;
}

}  // namespace vv::bench
