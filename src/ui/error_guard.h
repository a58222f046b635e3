// The top-level error box: every slot and D-Bus handler body runs through
// guarded(), so that no exception crosses the Qt event loop. An error ends the
// handler that met it; nothing is rolled back and the program goes on.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include <QString>

#include "fits/result.h"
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

// The one way the windows tell the user of a failure, by its weight:
//   error    the error box above (what the user asked for failed);
//   warning  a warning box without caption (the command was done, something
//            beside it was not, e.g. a setting that could not be kept);
//   note     standard error only (a failure of something the user did not
//            ask for now).
enum class Severity { note, warning, error };
void tellFailure(QWidget* owner, DialogProvider& dialogs, Severity severity,
                 const std::string& message);

// A setting of veskavue.conf that could not be written, as a warning:
// "Cannot keep <what>: <reason>". Nothing when written.
void tellUnkept(QWidget* owner, DialogProvider& dialogs, const char* what, const Result& written);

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
