// The pointer over a picture's catalogue markers: hovering near a marker
// shows its row's values as a tool tip, a left click on one selects it (it is
// drawn highlighted) and a click beside every marker drops the selection.
// It only watches the picture control's events: what the buttons do there
// otherwise goes on unchanged.
#pragma once

#include <cstddef>
#include <optional>

#include <QObject>

#include "sky/plate_solution.h"

class QWidget;

namespace vv {

class PictureOverlay;
struct ShownImage;

class CataloguePointer : public QObject {
  Q_OBJECT

 public:
  // control shows the picture the overlay draws over; document holds the
  // catalogue and its view. All three outlive this object.
  CataloguePointer(QWidget* control, const PictureOverlay& overlay, ShownImage& document);

  // The row under the pointer at its last move, if any.
  std::optional<std::size_t> hovered() const { return hovered_; }
  // The row (of the document's catalogue) nearest control pixel (x, y)
  // within a few screen pixels.
  std::optional<std::size_t> rowAt(int x, int y) const;
  // Selects row (none: no row) as a click would, without a signal.
  void select(std::optional<std::size_t> row);

  // How near [screen pixel] the pointer must be to a marker's centre.
  static constexpr double kReach = 6;

 signals:
  // A click selected row; at is its marker's sky position [rad].
  void sourceClicked(std::size_t row, SkyPosition at);
  // The selection changed (a click, select()).
  void selectionChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* control_;
  const PictureOverlay& overlay_;
  ShownImage& document_;
  std::optional<std::size_t> hovered_;
};

}  // namespace vv
