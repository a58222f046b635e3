#include "ui/startup.h"

#include <cstdio>
#include <cstdlib>

#include <QGuiApplication>

#include "ui/application_title.h"

namespace vv {

namespace {
bool unset(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0';
}
}  // namespace

bool chooseStartPlatform(int argc, char** argv) {
  (void)argv;
  if (argc - 1 < 3) return false;
  if (!unset("QT_QPA_PLATFORM") || !unset("DISPLAY") || !unset("WAYLAND_DISPLAY")) return false;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The offscreen platform's notes about what it cannot do ("This plugin
  // does not support ...") would only clutter a script's error output.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
      std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  });
  return true;
}

bool runningHeadless() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

QStringList ConsoleDialogProvider::openFiles(QWidget*, const QString&, const QString&,
                                             const OpenFileOptions&, DialogMemory&) {
  return {};
}

std::optional<QString> ConsoleDialogProvider::saveFile(QWidget*, const QString& initialName,
                                                       const QString&, DialogMemory& memory) {
  memory.fileName = initialName;
  return std::nullopt;
}

void ConsoleDialogProvider::message(QWidget*, const QString& caption, const QString& text,
                                    MessageIcon) {
  QString line = text;
  line.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  // The error box is titled with the application title, which a request
  // turns into ". . . . ." while it runs: no information there.
  if (!caption.isEmpty() && caption != applicationTitle())
    line = caption + QStringLiteral(": ") + line;
  std::fprintf(stderr, "veskavue: %s\n", line.toLocal8Bit().constData());
  std::fflush(stderr);
}

}  // namespace vv
