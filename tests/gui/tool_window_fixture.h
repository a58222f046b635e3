// What the image window tools' tests share: a fresh main window with its
// image window a test, a file shown as "Load FITS file" shows it, the menu
// items by name, and the system's python3 running a checking script.
#pragma once

#include <memory>
#include <string>

#include <QAction>
#include <QProcess>
#include <QTest>

#include "fits/render.h"
#include "gui_test_support.h"
#include "ui/app_state.h"
#include "ui/image_window.h"
#include "ui/main_window.h"

namespace vv::testing {

class ToolWindowFixture {
 public:
  void make() {
    state_ = std::make_unique<AppState>();
    dialogs_ = std::make_unique<FakeDialogs>();
    main_ = std::make_unique<Tmainwindow>(*state_, *dialogs_);
  }
  void reset() {
    main_.reset();
    dialogs_.reset();
    state_.reset();
  }
  Tmainwindow& main() { return *main_; }
  FakeDialogs& dialogs() { return *dialogs_; }
  TRealsky* window() { return main_->imageWindow(); }
  QAction* item(const char* name) { return main_->findChild<QAction*>(name); }
  // Shows file in the image window without the auto-range.
  void show(const std::string& file) {
    main_->shown().file = file;
    window()->show();
    showFitsImage(file, main_->shown(), *window(), main_->controls(), false);
    QVERIFY(QTest::qWaitForWindowExposed(window()));
  }

 private:
  std::unique_ptr<AppState> state_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<Tmainwindow> main_;
};

// Runs script with args under the system's python3 (VV_SYSTEM_PYTHON);
// *said gets what it printed. True when it exits 0.
inline bool pythonCheck(const char* script, const QStringList& args, QString* said) {
  QProcess check;
  check.start(VV_SYSTEM_PYTHON, QStringList{script} + args);
  const bool finished = check.waitForFinished(120000);
  *said = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError()).trimmed();
  return finished && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

}  // namespace vv::testing
