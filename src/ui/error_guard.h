// The top-level error box: every slot and D-Bus handler body runs through
// guarded(), so that no exception crosses the Qt event loop. An error ends the
// handler that met it; nothing is rolled back and the program goes on.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include <QString>

#include "ui/dialog_provider.h"
#include "viewer/request_queue.h"

class QWidget;

namespace vv {

// The message as the box shows it: a full stop is appended when the last
// character sorts after "." ("x contains illegal character(s)!" stays,
// "Division by zero" gets one). An empty message stays empty.
QString errorBoxText(const QString& message);

// The box: caption = the application title, error icon, OK.
void showErrorBox(QWidget* owner, DialogProvider& dialogs, const std::string& message);

// Runs body(); an exception it throws is shown in the error box and ends it.
template <typename F>
void guarded(QWidget* owner, DialogProvider& dialogs, F&& body) noexcept {
  try {
    try {
      std::forward<F>(body)();
    } catch (...) {
      showErrorBox(owner, dialogs, failureOf());
    }
  } catch (...) {
    // The box itself failed (out of memory): nothing more can be shown.
  }
}

}  // namespace vv
