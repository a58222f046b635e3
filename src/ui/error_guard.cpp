#include "ui/error_guard.h"

#include "ui/application_title.h"

namespace vv {

QString errorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QChar('.')) return message + QChar('.');
  return message;
}

void showErrorBox(QWidget* owner, DialogProvider& dialogs, const std::string& message) {
  dialogs.message(owner, applicationTitle(), errorBoxText(QString::fromStdString(message)),
                  MessageIcon::error);
}

void tellFailure(QWidget* owner, DialogProvider& dialogs, Severity severity,
                 const std::string& message) {
  switch (severity) {
    case Severity::error:
      showErrorBox(owner, dialogs, message);
      break;
    case Severity::warning:
      dialogs.message(owner, QString(), QString::fromStdString(message), MessageIcon::warning);
      break;
    case Severity::note:
      qWarning("%s", message.c_str());
      break;
  }
}

void tellUnkept(QWidget* owner, DialogProvider& dialogs, const char* what, const Result& written) {
  if (!written)
    tellFailure(owner, dialogs, Severity::warning,
                std::string("Cannot keep ") + what + ": " + written.message);
}

}  // namespace vv
