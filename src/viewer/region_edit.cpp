#include "viewer/region_edit.h"

#include <erfa.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "viewer/region_figures.h"

namespace vv {

namespace {

constexpr double kDeg = std::numbers::pi / 180;

std::optional<PicturePoint> pictureOf(const Region& r, const std::array<double, 2>& p,
                                      const EditPicture& picture) {
  if (r.frame == RegionFrame::image) return fitsToPicture({p[0], p[1]}, picture.naxis2);
  const auto fits = picture.solution.skyToPixel(regionSkyToJ2000(r.frame, p[0], p[1]));
  if (!fits) return std::nullopt;
  return fitsToPicture(*fits, picture.naxis2);
}

std::optional<SkyPosition> skyOf(PicturePoint p, const EditPicture& picture) {
  const PixelPosition f = pictureToFits(p, picture.naxis2);
  const SkyPosition s = picture.solution.pixelToSky(f.x, f.y);
  if (!std::isfinite(s.ra) || !std::isfinite(s.dec)) return std::nullopt;
  return s;
}

// The region's point at picture point p, in its own frame; false where the
// solution gives no sky position there.
bool setPoint(const Region& r, std::array<double, 2>& point, PicturePoint p,
              const EditPicture& picture) {
  if (r.frame == RegionFrame::image) {
    const PixelPosition f = pictureToFits(p, picture.naxis2);
    point = {f.x, f.y};
    return true;
  }
  const auto s = skyOf(p, picture);
  if (!s) return false;
  if (r.frame == RegionFrame::galactic) {
    double l = 0, b = 0;
    eraIcrs2g(s->ra, s->dec, &l, &b);
    point = {l / kDeg, b / kDeg};
  } else {
    point = {eraAnp(s->ra) / kDeg, s->dec / kDeg};
  }
  return true;
}

// A picture length from `from` along (dx, dy) in the region's size unit:
// picture pixels become FITS pixels for an image region, degrees on the sky.
double sizeOf(const Region& r, PicturePoint from, double dx, double dy,
              const EditPicture& picture) {
  const double pixels = std::hypot(dx, dy);
  if (r.frame == RegionFrame::image) return pixels;
  const auto a = skyOf(from, picture), b = skyOf({from.x + dx, from.y + dy}, picture);
  return a && b ? angularDistance(*a, *b) / kDeg : 0;
}

double distance(PicturePoint a, PicturePoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

Region drawnRegion(RegionShape shape, PicturePoint centre, PicturePoint edge,
                   const EditPicture& picture) {
  Region r;
  r.shape = shape;
  r.frame = picture.sky ? RegionFrame::fk5 : RegionFrame::image;
  r.points.resize(1);
  if (!setPoint(r, r.points[0], centre, picture)) {
    r.frame = RegionFrame::image;
    setPoint(r, r.points[0], centre, picture);
  }
  const double dx = std::max(1.0, std::fabs(edge.x - centre.x));
  const double dy = std::max(1.0, std::fabs(edge.y - centre.y));
  if (shape == RegionShape::circle) {
    r.sizes = {sizeOf(r, centre, std::max(1.0, distance(centre, edge)), 0, picture)};
  } else if (shape == RegionShape::box) {
    r.sizes = {2 * sizeOf(r, centre, dx, 0, picture), 2 * sizeOf(r, centre, 0, dy, picture)};
  } else {
    r.shape = RegionShape::point;
    r.symbol = "circle";
  }
  return r;
}

std::optional<RegionPlace> regionPlace(const Region& r, const EditPicture& picture) {
  if (r.points.empty()) return std::nullopt;
  const auto centre = pictureOf(r, r.points[0], picture);
  if (!centre) return std::nullopt;
  RegionPlace place{*centre, 0};
  // A size in the region's unit as picture pixels, measured along x.
  const auto pixels = [&](double size) {
    const double one = sizeOf(r, *centre, 1, 0, picture);
    return one > 0 ? size / one : 0;
  };
  switch (r.shape) {
    case RegionShape::circle:
      if (!r.sizes.empty()) place.extent = pixels(r.sizes[0]);
      break;
    case RegionShape::ellipse:
      for (double s : r.sizes) place.extent = std::max(place.extent, pixels(s));
      break;
    case RegionShape::box:
      for (double s : r.sizes) place.extent = std::max(place.extent, pixels(s) / 2);
      break;
    case RegionShape::polygon:
    case RegionShape::line:
      for (const auto& p : r.points)
        if (const auto at = pictureOf(r, p, picture))
          place.extent = std::max(place.extent, distance(*centre, *at));
      break;
    default:
      break;
  }
  return place;
}

std::optional<RegionGrip> regionGripAt(const RegionFile& file, PicturePoint at, double reach,
                                       const EditPicture& picture) {
  std::optional<RegionGrip> grip;
  double smallest = 0;
  for (std::size_t i = 0; i < file.entries.size(); ++i) {
    if (file.entries[i].isComment) continue;
    const Region& r = file.entries[i].region;
    const auto place = regionPlace(r, picture);
    if (!place) continue;
    const double d = distance(place->centre, at);
    if (d > place->extent + reach) continue;
    if (grip && place->extent >= smallest) continue;
    const bool outlined = r.shape == RegionShape::circle || r.shape == RegionShape::box ||
                          r.shape == RegionShape::ellipse;
    grip = RegionGrip{i, outlined && d > reach && std::fabs(d - place->extent) <= reach};
    smallest = place->extent;
  }
  return grip;
}

void moveRegion(Region& r, double dx, double dy, const EditPicture& picture) {
  std::vector<std::array<double, 2>> moved = r.points;
  for (auto& p : moved) {
    const auto at = pictureOf(r, p, picture);
    if (!at || !setPoint(r, p, {at->x + dx, at->y + dy}, picture)) return;  // left where it was
  }
  r.points = std::move(moved);
}

void resizeRegion(Region& r, PicturePoint to, const EditPicture& picture) {
  const auto place = regionPlace(r, picture);
  if (!place || r.sizes.empty()) return;
  const double d = std::max(1.0, distance(place->centre, to));
  if (r.shape == RegionShape::circle) {
    r.sizes[0] = sizeOf(r, place->centre, d, 0, picture);
  } else if ((r.shape == RegionShape::ellipse || r.shape == RegionShape::box) &&
             place->extent > 0) {
    for (double& s : r.sizes) s *= d / place->extent;
  }
}

}  // namespace vv
