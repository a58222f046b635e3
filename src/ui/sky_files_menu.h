// Regions and catalogues as a region of the main window: the File menu's
// items that open a DS9 region file, save the picture's regions, open a
// catalogue table (VOTable, CSV, TSV), set the catalogue's magnitude limit
// and its label column; such files dropped onto the main window or a picture
// window; and those named on the command line (--regions, --catalog). They go
// into the current picture window's document, so they stay on the sky when
// the field is cut again.
#pragma once

#include <functional>
#include <string>

#include <QObject>
#include <QString>

#include "ui/dialog_provider.h"

class QAction;
class QMenu;
class QWidget;

namespace vv {

class TRealsky;

class SkyFilesMenu : public QObject {
  Q_OBJECT

 public:
  // The items go into file after `after`; owner owns the boxes and is
  // watched for drops; window() is the current picture window. dialogs
  // outlives the region.
  SkyFilesMenu(QWidget* owner, QMenu* file, QAction* after, DialogProvider& dialogs,
               std::function<TRealsky*()> window);

  // Read into the current picture window; a file that cannot be read throws
  // with the reason (and the picture keeps what it had).
  void openRegions(const std::string& path);
  void openCatalogue(const std::string& path);
  // The files named at start, either may be empty; a failure is shown.
  void openGiven(const std::string& regions, const std::string& catalogue);

  // Which kind a dropped file's name is: ".reg" regions; ".xml", ".vot",
  // ".votable", ".csv", ".tsv" catalogues (case ignored).
  static bool isRegionFileName(const QString& name);
  static bool isCatalogueFileName(const QString& name);

 private:
  void openRegionsClick();
  void saveRegionsClick();
  void openCatalogueClick();
  void magnitudeLimitClick();
  void labelColumnClick();

  QWidget* owner_;
  DialogProvider& dialogs_;
  std::function<TRealsky*()> window_;
  DialogMemory regionsDialog_, catalogueDialog_;
};

}  // namespace vv
