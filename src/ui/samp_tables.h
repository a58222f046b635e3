// Tables by SAMP as a region of the main window: a VOTable a client sends
// (table.load.votable) opens as the picture's catalogue, as File > Open
// catalogue would, remembering the table-id and url it came with; a row a
// client highlights (table.highlight.row) of that table is selected; a click
// on one of its sources goes back to the clients as table.highlight.row and
// coord.pointAt.sky of the source. A table that cannot be read is reported
// through the panel's failed().
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

namespace vv {

class CataloguePointer;
class LinksPanel;
class SkyFilesMenu;
class TRealsky;

class SampTables : public QObject {
  Q_OBJECT

 public:
  // window() is the current picture window; links and files outlive this
  // object (a child of links).
  SampTables(LinksPanel* links, SkyFilesMenu& files, std::function<TRealsky*()> window);

 private:
  void load(const QString& path, const QString& tableId, const QString& url);
  void highlight(const QString& tableId, const QString& url, qlonglong row);

  LinksPanel* links_;
  SkyFilesMenu& files_;
  std::function<TRealsky*()> window_;
  QPointer<CataloguePointer> watched_;
};

}  // namespace vv
