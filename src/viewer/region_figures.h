// Regions on a picture: each region of a file as polylines in picture
// coordinates through the picture's solution, a point's symbol and a text's
// place. Sky shapes are drawn on the sky (a circle's points lie at its radius
// from the centre on the sphere; an ellipse's and a box's in the plane
// tangent at the centre, their angle from west through north as DS9 and
// astropy-regions read it), so they keep their place when the field is re-cut
// or zoomed. No Qt.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sky/overlay.h"
#include "sky/sky_to_pixel.h"
#include "viewer/region_file.h"

namespace vv {

struct RegionFigure {
  std::vector<std::vector<PicturePoint>> lines;  // each a polyline; a closed one ends at its start
  std::optional<PicturePoint> symbolAt;          // a point region's place
  std::string symbol;                            // its shape (region_file.h)
  int symbolSize = 11;                           // [screen or page pixel]
  std::optional<PicturePoint> textAt;            // where the text stands (centred)
  std::string text;
  std::string color;
  int width = 1;
};

// The J2000 equatorial position of (lon, lat) [deg] in a sky frame (galactic
// rotated by ERFA; fk5 and icrs as they are) [rad].
SkyPosition regionSkyToJ2000(RegionFrame frame, double lon, double lat);

// The figures of file's regions on a picture naxis2 rows high with solution;
// a region the solution cannot place (a sky region on a picture without one,
// a centre beyond the projection) is left out, and so are the points of an
// outline that have no pixel (its line breaks there).
std::vector<RegionFigure> regionFigures(const RegionFile& file, const ImageSolution& solution,
                                        int naxis2);

}  // namespace vv
