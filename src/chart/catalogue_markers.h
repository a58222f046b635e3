// A catalogue's sources placed on a picture: moved by their proper motions
// from the catalogue's epoch to the picture's (ERFA, space_motion.h), put on
// the picture's pixels by its solution, cut at a magnitude limit, sized by
// magnitude. No Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sky/overlay.h"
#include "sky/sky_to_pixel.h"
#include "viewer/catalogue_table.h"

namespace vv {

struct CatalogueMarker {
  std::size_t row = 0;  // in the table
  PixelPosition fits;   // [FITS pixel]
  PicturePoint at;      // [picture pixel]
  SkyPosition sky;      // at the picture's epoch [rad]
  double magnitude;     // NaN where the row has none
  std::string name;
  // 0 (the faintest drawn, or no magnitude) to 1 (the brightest): the
  // painter's marker size between its smallest and largest.
  double size = 0;
};

struct MarkerPlacement {
  // The epoch the sources are moved to (the picture's, a chosen one); none:
  // left at the catalogue's.
  std::optional<double> epoch;
  std::optional<double> magnitudeLimit;  // fainter sources (larger magnitudes) left out
};

// The sources inside the picture naxis1 x naxis2 (half a pixel round its
// edge included) in the catalogue's order.
std::vector<CatalogueMarker> catalogueMarkers(const std::vector<CatalogueSource>& sources,
                                              const ImageSolution& solution, int naxis1, int naxis2,
                                              const MarkerPlacement& placement);

// The index of the marker nearest at within radius picture pixels of it;
// none when no marker is that near. The first of equally near ones.
std::optional<std::size_t> markerNear(const std::vector<CatalogueMarker>& markers, PicturePoint at,
                                      double radius);

}  // namespace vv
