// Regions and catalogues as a region of the main window: the File menu's
// items that open a DS9 region file, save the picture's regions, open a
// catalogue table (VOTable, CSV, TSV), set the catalogue's magnitude limit
// and its label column, and run a cone search of a catalogue service over the
// picture's field (through libgetdss.so, as the online surveys are fetched);
// such files dropped onto the main window or a picture window; and those
// named on the command line (--regions, --catalog). They go into the current
// picture window's document, so they stay on the sky when the field is cut
// again.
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

class ExtractionLink;
class RequestQueue;
class TRealsky;

class SkyFilesMenu : public QObject {
  Q_OBJECT

 public:
  // The items go into file after `after`; owner owns the boxes and is
  // watched for drops; window() is the current picture window, link() the
  // loaded extraction library (null when none); a cone search runs as an
  // online request of queue. dialogs and queue outlive the region.
  SkyFilesMenu(QWidget* owner, QMenu* file, QAction* after, DialogProvider& dialogs,
               std::function<TRealsky*()> window, std::function<ExtractionLink*()> link,
               RequestQueue& queue);

  // The cone search of service over the current picture's field: the circle
  // round its centre through its corners (at most 10 degrees). The answer
  // is shown as an opened catalogue is; a failure throws with the library's
  // error and words, the picture keeps what it had.
  void coneSearch(const std::string& service);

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
  void coneSearchClick();

  QWidget* owner_;
  DialogProvider& dialogs_;
  std::function<TRealsky*()> window_;
  std::function<ExtractionLink*()> link_;
  RequestQueue& queue_;
  std::string lastConeService_ = "gaia-dr3";
  DialogMemory regionsDialog_, catalogueDialog_;
};

}  // namespace vv
