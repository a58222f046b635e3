// The coordinate overlay over the image window's picture: grid, compass with
// scale bar, and target marker, each shown or not from the View menu. Drawn
// over the stretched picture at the screen's own resolution, so a line stays
// one device pixel at every zoom and scale factor; the picture's pixels (and
// the north arrow drawn into them) are never touched.
#pragma once

#include <QRect>

#include <vector>

#include "chart/catalogue_markers.h"
#include "chart/overlay_painter.h"
#include "chart/instrument_fields.h"
#include "fits/header_summary.h"
#include "sky/overlay.h"
#include "viewer/region_figures.h"

class QPainter;

namespace vv {

class PictureOverlay {
 public:
  // What the View menu asks for; all off at start.
  struct Shown {
    bool grid = false, compass = false, marker = false;
  };
  void setShown(const Shown& shown) { shown_ = shown; }
  const Shown& shown() const { return shown_; }
  // An instrument's fields (View > Instrument field), centred on the
  // picture's centre (where the marker is), at their own position angles;
  // none at start.
  void setFields(std::vector<InstrumentField> fields) {
    fields_ = std::move(fields);
    stale_ = naxis1_ > 0;
  }
  const std::vector<InstrumentField>& fields() const { return fields_; }
  // Regions and a catalogue's sources over the picture (the window's
  // document holds them; they must outlive this overlay or be set again),
  // the sources moved by their proper motions to the picture's DATE-OBS,
  // shown as view asks (all, unlabelled, none selected without one).
  void setSkyFigures(const RegionFile* regions, const CatalogueTable* catalogue,
                     const CatalogueView* view = nullptr) {
    regions_ = regions;
    catalogue_ = catalogue;
    catalogueView_ = view;
    stale_ = naxis1_ > 0;
  }
  // The regions, the catalogue or its view changed in place.
  void skyFiguresChanged() { stale_ = naxis1_ > 0; }
  // The markers drawn (the picture's rows of the catalogue), for a test or a hover.
  const std::vector<CatalogueMarker>& markers() const {
    overlay();
    return markers_;
  }

  // The overlay of the picture the header describes, by the solution the
  // readout uses (the polynomial when asked for and the header has one).
  // Computed when first needed: a picture rendered again and again (at every
  // scroll of the brightness) costs nothing while nothing is shown.
  void setPicture(const FitsHeaderSummary& header, bool polynomial);
  // The same picture by the other solution (nothing is done when unchanged).
  void setPolynomial(bool polynomial);
  // The picture shows black stars on white: dark overlay colours.
  void setLightSky(bool lightSky) { lightSky_ = lightSky; }
  bool lightSky() const { return lightSky_; }
  void clear();
  // The picture's size [picture pixel]; 0 before setPicture.
  int pictureWidth() const { return naxis1_; }
  int pictureHeight() const { return naxis2_; }
  // Whether anything would be drawn: something shown over a solved picture.
  bool visible() const;
  const Overlay& overlay() const;
  // The solution the overlay is drawn by.
  const ImageSolution& solution() const {
    overlay();
    return solution_;
  }

  // Draws over the picture stretched onto control (the painter's logical
  // pixels), cosmetic lines one device pixel wide, sizes of the compass and
  // marker in millimetres at logicalDpi.
  void paint(QPainter& painter, const QRect& control, double logicalDpi) const;

 private:
  Shown shown_;
  std::vector<InstrumentField> fields_;
  mutable Overlay overlay_;
  mutable ImageSolution solution_;
  mutable std::vector<std::vector<PicturePoint>> outlines_;  // of fields_
  const RegionFile* regions_ = nullptr;
  const CatalogueTable* catalogue_ = nullptr;
  const CatalogueView* catalogueView_ = nullptr;
  mutable std::vector<std::string> labels_;  // of markers_, where a label column is chosen
  mutable std::vector<RegionFigure> regionFigures_;
  mutable std::vector<CatalogueMarker> markers_;
  mutable MarkerDots dots_;  // of markers_, for the repaints
  mutable bool stale_ = false;
  FitsHeaderSummary header_;
  bool polynomial_ = false;
  bool lightSky_ = false;
  int naxis1_ = 0, naxis2_ = 0;
};

}  // namespace vv
