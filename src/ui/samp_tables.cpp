/*
 * Ties SAMP table messages to the picture window that window_() returns at that moment. An
 * arriving table is opened through files_ and its id and url are stored in the window's document;
 * a highlight is acted on only if it matches that stored pair, and a clicked source is sent back
 * under it. The document thus holds the state both directions share.
 */
#include "ui/samp_tables.h"

#include <exception>
#include <string>

#include "ui/catalogue_pointer.h"
#include "ui/image_window.h"
#include "ui/links_panel.h"
#include "ui/path_bytes.h"
#include "ui/sky_files_menu.h"
#include "viewer/shown_image.h"

namespace vv {

SampTables::SampTables(LinksPanel* links, SkyFilesMenu& files, std::function<TRealsky*()> window)
    : QObject(links), links_(links), files_(files), window_(std::move(window)) {
  connect(links, &LinksPanel::tableArrived, this, &SampTables::load);
  connect(links, &LinksPanel::rowHighlighted, this, &SampTables::highlight);
}

void SampTables::load(const QString& path, const QString& tableId, const QString& url) {
  TRealsky* window = window_();
  if (!window) return;
  try {
    files_.openCatalogue(pathBytes(path));
  } catch (const std::exception& e) {
    emit links_->failed(std::string("The table sent by SAMP cannot be shown: ") + e.what());
    return;
  }
  // Set only after openCatalogue has returned, so a file that throws does not lend its id and url
  // to the picture.
  window->document().catalogueTableId = tableId.toStdString();
  window->document().catalogueUrl = url.toStdString();
  CataloguePointer* pointer = window->cataloguePointer();
  // A second table in the same window finds its pointer already watched; connecting again would
  // send one click twice.
  if (watched_ == pointer) return;
  watched_ = pointer;
  connect(pointer, &CataloguePointer::sourceClicked, this,
          [this, window](std::size_t row, SkyPosition at) {
            const ShownImage& shown = window->document();
            // The id and url are read at the click, so they are those of the latest table. With
            // both empty, clients could not tell which table the row belongs to.
            if (shown.catalogueTableId.empty() && shown.catalogueUrl.empty()) return;
            links_->sendTableRow(QString::fromStdString(shown.catalogueTableId),
                                 QString::fromStdString(shown.catalogueUrl), qlonglong(row), at.ra,
                                 at.dec);
          });
}

void SampTables::highlight(const QString& tableId, const QString& url, qlonglong row) {
  TRealsky* window = window_();
  if (!window) return;
  const ShownImage& shown = window->document();
  // The table-id names the table; the url does when either side has none.
  const bool same = !tableId.isEmpty() && !shown.catalogueTableId.empty()
                        ? tableId.toStdString() == shown.catalogueTableId
                        : !url.isEmpty() && url.toStdString() == shown.catalogueUrl;
  // Rows count from 0: with 3 rows, 2 is the last one selected and 3 is ignored.
  if (!same || row < 0 || std::size_t(row) >= shown.catalogue.rows.size()) return;
  window->cataloguePointer()->select(std::size_t(row));
}

}  // namespace vv
