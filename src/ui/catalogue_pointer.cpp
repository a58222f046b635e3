#include "ui/catalogue_pointer.h"

#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

#include "chart/catalogue_markers.h"
#include "ui/picture_overlay.h"
#include "viewer/shown_image.h"

namespace vv {

CataloguePointer::CataloguePointer(QWidget* control, const PictureOverlay& overlay,
                                   ShownImage& document)
    : QObject(control), control_(control), overlay_(overlay), document_(document) {
  control->installEventFilter(this);
}

namespace {
// The marker of row among markers, or null.
const CatalogueMarker* markerOfRow(const std::vector<CatalogueMarker>& markers, std::size_t row) {
  for (const CatalogueMarker& m : markers)
    if (m.row == row) return &m;
  return nullptr;
}
}  // namespace

std::optional<std::size_t> CataloguePointer::rowAt(int x, int y) const {
  const int w = control_->width(), h = control_->height();
  if (document_.catalogue.rows.empty() || w <= 0 || h <= 0 || overlay_.pictureWidth() <= 0 ||
      !overlay_.visible())
    return std::nullopt;
  const double perPixel = double(overlay_.pictureWidth()) / w;  // picture pixels a screen pixel
  const PicturePoint at{(x + 0.5) * perPixel, (y + 0.5) * overlay_.pictureHeight() / h};
  const std::vector<CatalogueMarker>& markers = overlay_.markers();
  const std::optional<std::size_t> i = markerNear(markers, at, kReach * perPixel);
  if (!i) return std::nullopt;
  return markers[*i].row;
}

void CataloguePointer::select(std::optional<std::size_t> row) {
  if (document_.catalogueView.selectedRow == row) return;
  document_.catalogueView.selectedRow = row;
  control_->update();
  emit selectionChanged();
}

bool CataloguePointer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != control_) return false;
  if (event->type() == QEvent::MouseMove) {
    const auto* move = static_cast<QMouseEvent*>(event);
    const QPoint at = move->position().toPoint();
    const std::optional<std::size_t> row = rowAt(at.x(), at.y());
    if (row && row != hovered_)
      QToolTip::showText(move->globalPosition().toPoint(),
                         QString::fromStdString(catalogueRowText(document_.catalogue, *row)),
                         control_);
    else if (!row && hovered_)
      QToolTip::hideText();
    hovered_ = row;
  } else if (event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    const QPoint at = press->position().toPoint();
    const std::optional<std::size_t> row = rowAt(at.x(), at.y());
    if (!row) {
      select(std::nullopt);
      return false;
    }
    select(row);
    if (const CatalogueMarker* m = markerOfRow(overlay_.markers(), *row))
      emit sourceClicked(*row, m->sky);
  } else if (event->type() == QEvent::Leave && hovered_) {
    QToolTip::hideText();
    hovered_.reset();
  }
  return false;
}

}  // namespace vv
