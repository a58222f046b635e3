#include "ui/picture_overlay.h"

#include <QPainter>

#include "chart/overlay_painter.h"
#include "chart/space_motion.h"

namespace vv {

void PictureOverlay::setPicture(const FitsHeaderSummary& header, bool polynomial) {
  header_ = header;
  polynomial_ = polynomial;
  naxis1_ = header.naxis1;
  naxis2_ = header.naxis2;
  stale_ = true;
}

const Overlay& PictureOverlay::overlay() const {
  if (stale_) {
    const bool usePolynomial = polynomial_ && hasPlatePolynomial(header_);
    solution_ = imageSolutionOf(header_, usePolynomial);
    const ImageSolution& solution = solution_;
    overlay_ = overlayFor(solution, naxis1_, naxis2_);
    outlines_.clear();
    if (overlay_.solved)
      for (const InstrumentField& f : fields_)
        for (auto& piece : fieldOutlineInPicture(f, overlay_.centre, solution, naxis1_, naxis2_))
          outlines_.push_back(std::move(piece));
    regionFigures_.clear();
    markers_.clear();
    dots_ = {};
    labels_.clear();
    if (regions_) regionFigures_ = regionFigures(*regions_, solution, naxis2_);
    if (catalogue_ && !catalogue_->rows.empty()) {
      MarkerPlacement placement;
      placement.epoch = julianEpochOfDate(header_.dateObs, header_.ut);
      if (catalogueView_) placement.magnitudeLimit = catalogueView_->magnitudeLimit;
      markers_ = catalogueMarkers(catalogueSources(*catalogue_, findCatalogueColumns(*catalogue_)),
                                  solution, naxis1_, naxis2_, placement);
      dots_ = markerDots(markers_);
      if (catalogueView_ && catalogueView_->labelColumn >= 0)
        for (const CatalogueMarker& m : markers_) {
          const std::vector<std::string>& cells = catalogue_->rows[m.row];
          const auto column = static_cast<std::size_t>(catalogueView_->labelColumn);
          labels_.push_back(column < cells.size() ? cells[column] : std::string());
        }
    }
    stale_ = false;
  }
  return overlay_;
}

void PictureOverlay::setPolynomial(bool polynomial) {
  if (polynomial != polynomial_ && naxis1_ > 0) setPicture(header_, polynomial);
}

void PictureOverlay::clear() {
  overlay_ = Overlay{};
  outlines_.clear();
  regionFigures_.clear();
  markers_.clear();
  dots_ = {};
  labels_.clear();
  stale_ = false;
  header_ = FitsHeaderSummary{};
  naxis1_ = naxis2_ = 0;
}

bool PictureOverlay::visible() const {
  const bool figures =
      (regions_ && !regions_->entries.empty()) || (catalogue_ && !catalogue_->rows.empty());
  return (shown_.grid || shown_.compass || shown_.marker || !fields_.empty() || figures) &&
         naxis1_ > 0 && naxis2_ > 0 && overlay().solved;
}

void PictureOverlay::paint(QPainter& painter, const QRect& control, double logicalDpi) const {
  if (!visible()) return;
  OverlayView view;
  view.picture = QRectF(control);
  view.unitsPerMm = logicalDpi / 25.4;
  view.grid = shown_.grid;
  view.compass = view.scaleBar = shown_.compass;
  view.marker = shown_.marker;
  view.cosmetic = true;
  view.lightSky = lightSky_;
  paintOverlay(painter, overlay(), naxis1_, naxis2_, view);
  if (!outlines_.empty()) paintFigures(painter, {outlines_, {}, {}}, naxis1_, naxis2_, view);
  if (!markers_.empty()) {
    paintCatalogueMarkers(painter, dots_, naxis1_, naxis2_, view);
    if (!labels_.empty()) paintMarkerLabels(painter, markers_, labels_, naxis1_, naxis2_, view);
    if (catalogueView_ && catalogueView_->selectedRow)
      for (const CatalogueMarker& m : markers_)
        if (m.row == *catalogueView_->selectedRow) {
          paintSelectedMarker(painter, m, naxis1_, naxis2_, view);
          break;
        }
  }
  if (!regionFigures_.empty()) paintRegionFigures(painter, regionFigures_, naxis1_, naxis2_, view);
}

}  // namespace vv
