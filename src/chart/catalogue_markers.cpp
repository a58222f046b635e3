#include "chart/catalogue_markers.h"

#include <algorithm>
#include <cmath>

#include "chart/space_motion.h"

namespace vv {

std::vector<CatalogueMarker> catalogueMarkers(const std::vector<CatalogueSource>& sources,
                                              const ImageSolution& solution, int naxis1, int naxis2,
                                              const MarkerPlacement& placement) {
  std::vector<CatalogueMarker> out;
  double bright = INFINITY, faint = -INFINITY;
  for (const CatalogueSource& s : sources) {
    if (placement.magnitudeLimit && !(s.magnitude <= *placement.magnitudeLimit)) continue;
    SkyPosition at = s.at;
    if (placement.epoch && s.hasProperMotion && s.epoch != *placement.epoch) {
      const auto moved =
          movedByProperMotion(s.at, {s.pmRaCosDec, s.pmDec}, s.epoch, *placement.epoch);
      if (moved) at = *moved;
    }
    const auto px = solution.skyToPixel(at);
    if (!px || !(px->x >= 0.5 && px->x <= naxis1 + 0.5 && px->y >= 0.5 && px->y <= naxis2 + 0.5))
      continue;
    CatalogueMarker m;
    m.row = s.row;
    m.fits = *px;
    m.at = fitsToPicture(*px, naxis2);
    m.sky = at;
    m.magnitude = s.magnitude;
    m.name = s.name;
    if (std::isfinite(s.magnitude)) {
      bright = std::min(bright, s.magnitude);
      faint = std::max(faint, s.magnitude);
    }
    out.push_back(std::move(m));
  }
  for (CatalogueMarker& m : out)
    if (std::isfinite(m.magnitude))
      m.size = faint > bright ? (faint - m.magnitude) / (faint - bright) : 1;
  return out;
}

std::optional<std::size_t> markerNear(const std::vector<CatalogueMarker>& markers, PicturePoint at,
                                      double radius) {
  std::optional<std::size_t> nearest;
  double best = radius * radius;
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const double dx = markers[i].at.x - at.x, dy = markers[i].at.y - at.y;
    const double d = dx * dx + dy * dy;
    if (d <= best && (!nearest || d < best)) {
      best = d;
      nearest = i;
    }
  }
  return nearest;
}

}  // namespace vv
