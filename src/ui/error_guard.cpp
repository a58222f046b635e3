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

}  // namespace vv
