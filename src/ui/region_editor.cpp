#include "ui/region_editor.h"

#include <QKeyEvent>

#include <algorithm>
#include <QMouseEvent>
#include <QWidget>

#include "ui/picture_overlay.h"
#include "viewer/region_edit.h"
#include "viewer/shown_image.h"

namespace vv {

RegionEditor::RegionEditor(QWidget* window, QWidget* control, const PictureOverlay& overlay,
                           ShownImage& document)
    : QObject(control), window_(window), control_(control), overlay_(overlay), document_(document) {
  control->installEventFilter(this);
  window->installEventFilter(this);
}

namespace {

// Picture pixels a screen pixel of control spans (x, y).
PicturePoint perPixel(const QWidget* control, const PictureOverlay& overlay) {
  return {double(overlay.pictureWidth()) / std::max(1, control->width()),
          double(overlay.pictureHeight()) / std::max(1, control->height())};
}

PicturePoint pictureAt(QPoint at, const QWidget* control, const PictureOverlay& overlay) {
  const PicturePoint s = perPixel(control, overlay);
  return {(at.x() + 0.5) * s.x, (at.y() + 0.5) * s.y};
}

EditPicture editPicture(const PictureOverlay& overlay) {
  return {overlay.solution(), overlay.pictureHeight(), overlay.overlay().solved};
}

}  // namespace

bool RegionEditor::press(QPoint at, Qt::MouseButton button) {
  if (overlay_.pictureWidth() <= 0) return false;
  const EditPicture picture = editPicture(overlay_);
  const PicturePoint p = pictureAt(at, control_, overlay_);
  const double reach = kReach * perPixel(control_, overlay_).x;
  const auto grip = regionGripAt(document_.regions, p, reach, picture);
  lastAt_ = at;
  if (button == Qt::RightButton) {
    if (grip) {
      taken_ = grip->entry;
      deleteTaken();
    }
    return true;
  }
  if (button != Qt::LeftButton) return true;
  if (grip) {
    taken_ = grip->entry;
    drag_ = grip->resize ? Drag::resize : Drag::move;
    return true;
  }
  RegionFileEntry entry;
  const PicturePoint edge =
      pictureAt(at + QPoint(8, 0), control_, overlay_);  // the size of a click alone
  entry.region = drawnRegion(*document_.regionEditMode, p, edge, picture);
  document_.regions.entries.push_back(std::move(entry));
  taken_ = document_.regions.entries.size() - 1;
  drag_ = Drag::draw;
  emit regionsChanged();
  return true;
}

void RegionEditor::drag(QPoint at) {
  if (drag_ == Drag::none || !taken_ || *taken_ >= document_.regions.entries.size()) return;
  Region& r = document_.regions.entries[*taken_].region;
  const EditPicture picture = editPicture(overlay_);
  const PicturePoint p = pictureAt(at, control_, overlay_);
  if (drag_ == Drag::move) {
    const PicturePoint s = perPixel(control_, overlay_);
    moveRegion(r, (at.x() - lastAt_.x()) * s.x, (at.y() - lastAt_.y()) * s.y, picture);
  } else if (drag_ == Drag::resize || r.shape != RegionShape::point) {
    if (const auto place = regionPlace(r, picture)) {
      if (drag_ == Drag::draw) {
        const Region drawn = drawnRegion(r.shape, place->centre, p, picture);
        r.sizes = drawn.sizes;
      } else {
        resizeRegion(r, p, picture);
      }
    }
  }
  lastAt_ = at;
  emit regionsChanged();
}

void RegionEditor::deleteTaken() {
  if (!taken_ || *taken_ >= document_.regions.entries.size()) return;
  document_.regions.entries.erase(document_.regions.entries.begin() +
                                  static_cast<std::ptrdiff_t>(*taken_));
  if (document_.regions.globalAt > *taken_) --document_.regions.globalAt;
  taken_.reset();
  drag_ = Drag::none;
  emit regionsChanged();
}

bool RegionEditor::eventFilter(QObject* watched, QEvent* event) {
  if (!document_.regionEditMode) {
    drag_ = Drag::none;
    return false;
  }
  if (watched == window_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Delete && key != Qt::Key_Backspace) return false;
    deleteTaken();
    return true;
  }
  if (watched != control_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto* e = static_cast<QMouseEvent*>(event);
      return press(e->position().toPoint(), e->button());
    }
    case QEvent::MouseMove:
      if (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)
        drag(static_cast<QMouseEvent*>(event)->position().toPoint());
      return false;  // the readout follows the pointer all the same
    case QEvent::MouseButtonRelease:
      drag_ = Drag::none;
      return true;
    default:
      return false;
  }
}

}  // namespace vv
