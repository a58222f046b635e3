// For the catalogue test against astropy: the viewer's own placement of a
// catalogue's markers. A main window (fake dialogs, offscreen) loads FITS
// through "&Load FITS file" with the DSS polynomial readout on, opens
// CATALOGUE through "Open catalogue..." and, with --mag-limit M, sets the
// limit through "Catalogue magnitude limit..."; then each marker the image
// window draws is printed as the chart prints it:
//   source ROW at FITS pixels X,Y        (ROW counted from 1)
// Any box the viewer shows goes to standard error and ends with status 1.
//
// Usage: viewer_markers FITS CATALOGUE [--mag-limit M]
#include <QAction>
#include <QApplication>
#include <QCheckBox>

#include <cstdio>

#include "support/fake_dialogs.h"
#include "ui/app_state.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() != 2 && !(args.size() == 4 && args[2] == QLatin1String("--mag-limit"))) {
    std::fputs("usage: viewer_markers FITS CATALOGUE [--mag-limit M]\n", stderr);
    return 2;
  }
  vv::AppState state;
  state.extractionLibraryPath = "/nonexistent/libgetdss.so";
  vv::test::FakeDialogs dialogs;
  vv::Tmainwindow w(state, dialogs);
  widgetsOf(w).auto_adjust->setChecked(false);
  widgetsOf(w).north_arrow->setChecked(false);
  widgetsOf(w).dsspolynom->setChecked(true);
  dialogs.forget();
  dialogs.openAnswers = {{args[0]}, {args[1]}};
  widgetsOf(w).LoadFITSfile1->trigger();
  w.findChild<QAction*>(QStringLiteral("OpenCatalogue1"))->trigger();
  if (args.size() == 4) {
    dialogs.textAnswers = {args[3]};
    w.findChild<QAction*>(QStringLiteral("CatalogueLimit1"))->trigger();
  }
  for (const auto& m : dialogs.messages) std::fprintf(stderr, "box: %s\n", qPrintable(m.text));
  if (!dialogs.messages.empty()) return 1;
  for (const vv::CatalogueMarker& m : w.imageWindow()->overlay().markers())
    std::printf("source %zu at FITS pixels %.6f,%.6f\n", m.row + 1, m.fits.x, m.fits.y);
  return 0;
}
