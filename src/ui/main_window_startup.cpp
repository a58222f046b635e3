// Creation, show and destruction of the main window, and "Save settings".
#include "ui/main_window.h"

#include <QDir>

#include "ui/image_window.h"

namespace vv {

struct StartupParts {};

void StartupPartsDeleter::operator()(StartupParts* parts) const { delete parts; }

void Tmainwindow::FormCreate() {
  recreateImageWindow();
  QString start = QDir::currentPath();
  if (!start.endsWith('/')) start += '/';
  state().startDirectory = start.toStdString();
  loadExtractionLibrary();
}

void Tmainwindow::FormShow() {}

void Tmainwindow::FormDestroy() { unloadExtractionLibrary(); }

void Tmainwindow::Savesetting1Click() {}

}  // namespace vv
