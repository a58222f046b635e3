// Draws the coordinate overlay (sky/overlay.h) with a QPainter over a picture
// already drawn: on a chart page, and over the picture of the image window.
// The overlay is drawn on top; the picture's pixels are never changed.
#pragma once

#include <QPainter>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

#include "chart/catalogue_markers.h"
#include "sky/overlay.h"
#include "viewer/region_figures.h"

namespace vv {

struct OverlayView {
  QRectF picture;         // where the picture lies, in the painter's units
  double unitsPerMm = 1;  // painter units in a millimetre of the page or screen
  bool grid = true, compass = true, marker = true, scaleBar = true;
  bool labelsOutside = false;  // grid labels in the margin round the picture
  bool lightSky = false;       // an inverted picture: dark overlay colours
  // Lines one device pixel wide whatever the painter's scale (the screen);
  // otherwise lines have a width on the page.
  bool cosmetic = false;
};

// Draws what view asks for. A picture point p lies at picture.topLeft() +
// (p.x * picture.width() / naxis1, p.y * picture.height() / naxis2). The
// painter's state is restored afterwards.
void paintOverlay(QPainter& painter, const Overlay& overlay, int naxis1, int naxis2,
                  const OverlayView& view);

// What the observer adds over the overlay: instrument fields and slits
// (polylines in picture coordinates), marked stars and the target's
// position at the plate's epoch.
struct FigureMark {
  PicturePoint at;
  std::string text;
  int index = 0;  // the symbol: square, triangle, diamond, circle, then again
};
struct ChartFigures {
  std::vector<std::vector<PicturePoint>> outlines;
  std::vector<FigureMark> marks;
  std::optional<PicturePoint> plateTarget;
};

// Draws figures as paintOverlay draws the overlay (same picture mapping and
// colours for a light or a dark sky), clipped to the picture.
void paintFigures(QPainter& painter, const ChartFigures& figures, int naxis1, int naxis2,
                  const OverlayView& view);

// Regions as their figures give them: each in its own colour and width
// (DS9's screen pixels; a quarter millimetre each on a page), point symbols,
// texts centred above their place. Clipped to the picture.
void paintRegionFigures(QPainter& painter, const std::vector<RegionFigure>& figures, int naxis1,
                        int naxis2, const OverlayView& view);

// Catalogue markers: circles of 0.5 mm (faintest) to 2 mm (brightest)
// radius in one colour, clipped to the picture.
void paintCatalogueMarkers(QPainter& painter, const std::vector<CatalogueMarker>& markers,
                           int naxis1, int naxis2, const OverlayView& view);

// The markers as a screen repaints them: each one's picture position and
// size, packed and in the order of their rows (top first), so a repaint of
// a hundred thousand walks the picture's rows once. Made when the markers
// change, not at each repaint.
struct MarkerDots {
  struct Dot {
    float x, y, size;
  };
  std::vector<Dot> dots;
};
MarkerDots markerDots(const std::vector<CatalogueMarker>& markers);
// paintCatalogueMarkers of the markers the dots were made from, cosmetic.
void paintCatalogueMarkers(QPainter& painter, const MarkerDots& markers, int naxis1, int naxis2,
                           const OverlayView& view);

// Beside each marker its text (texts[i] right of markers[i]; an empty text
// draws nothing), in the markers' colour.
void paintMarkerLabels(QPainter& painter, const std::vector<CatalogueMarker>& markers,
                       const std::vector<std::string>& texts, int naxis1, int naxis2,
                       const OverlayView& view);

// The selected marker: its circle and a ring round it in a colour of its own.
void paintSelectedMarker(QPainter& painter, const CatalogueMarker& marker, int naxis1, int naxis2,
                         const OverlayView& view);

}  // namespace vv
