#include "ui/startup.h"

#include <cstdio>
#include <cstdlib>

#include <QGuiApplication>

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
  const QByteArray bytes = (caption.isEmpty() ? line : caption + QStringLiteral(": ") + line)
                               .toLocal8Bit();
  std::fprintf(stderr, "%s\n", bytes.constData());
  std::fflush(stderr);
}

}  // namespace vv
