#include "driven_viewer.h"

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

}  // namespace vv::bench
