#include "viewer/region_figures.h"

#include <erfa.h>

#include <cmath>
#include <numbers>

namespace vv {
namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr int kCirclePoints = 96;

// The point at east and north offsets (xi, eta) [rad] in the plane tangent
// at c: the inverse gnomonic projection.
SkyPosition fromTangentPlane(const SkyPosition& c, double xi, double eta) {
  const double cd = std::cos(c.dec), sd = std::sin(c.dec);
  const double denom = cd - eta * sd;
  const double ra = c.ra + std::atan2(xi, denom);
  const double dec = std::atan2(sd + eta * cd, std::hypot(xi, denom));
  return {eraAnp(ra), dec};
}

// The point at angular distance r [rad] from c towards position angle t
// (from north through east) [rad].
SkyPosition atDistance(const SkyPosition& c, double r, double t) {
  const double dec =
      std::asin(std::sin(c.dec) * std::cos(r) + std::cos(c.dec) * std::sin(r) * std::cos(t));
  const double ra = c.ra + std::atan2(std::sin(t) * std::sin(r) * std::cos(c.dec),
                                      std::cos(r) - std::sin(c.dec) * std::sin(dec));
  return {eraAnp(ra), dec};
}

class Placer {
 public:
  Placer(const ImageSolution& s, int naxis2) : solution_(s), naxis2_(naxis2) {}

  std::optional<PicturePoint> sky(const SkyPosition& p) const {
    const auto px = solution_.skyToPixel(p);
    if (!px) return std::nullopt;
    return fitsToPicture(*px, naxis2_);
  }
  std::optional<PicturePoint> image(double x, double y) const {
    return fitsToPicture({x, y}, naxis2_);
  }
  std::optional<PicturePoint> at(const Region& r, const std::array<double, 2>& p) const {
    return r.frame == RegionFrame::image ? image(p[0], p[1])
                                         : sky(regionSkyToJ2000(r.frame, p[0], p[1]));
  }

 private:
  const ImageSolution& solution_;
  int naxis2_;
};

// Points to polylines, broken where one has no place.
void addPolyline(const std::vector<std::optional<PicturePoint>>& points, bool closed,
                 RegionFigure* f) {
  std::vector<PicturePoint> run;
  auto flush = [&] {
    if (run.size() >= 2) f->lines.push_back(run);
    run.clear();
  };
  const std::size_t n = points.size() + (closed ? 1 : 0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& p = points[i % points.size()];
    if (p)
      run.push_back(*p);
    else
      flush();
  }
  flush();
}

// The outline of an ellipse (box: false) or a box with half-axes a, b and
// angle [deg] about centre: (u, v) in the shape's own axes.
std::vector<std::optional<PicturePoint>> outline(const Region& r, const Placer& place,
                                                 bool ellipse) {
  const double a = ellipse ? r.sizes[0] : r.sizes[0] / 2, b = ellipse ? r.sizes[1] : r.sizes[1] / 2;
  const double th = r.angle * kDeg, c = std::cos(th), s = std::sin(th);
  std::vector<std::array<double, 2>> uv;
  if (ellipse) {
    for (int k = 0; k < kCirclePoints; ++k) {
      const double t = 2 * std::numbers::pi * k / kCirclePoints;
      uv.push_back({a * std::cos(t), b * std::sin(t)});
    }
  } else {
    // Sides cut into pieces, so a large box follows the projection.
    const std::array<std::array<double, 2>, 4> corners{{{-a, -b}, {a, -b}, {a, b}, {-a, b}}};
    constexpr int kPieces = 16;
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < kPieces; ++j) {
        const auto& p = corners[k];
        const auto& q = corners[(k + 1) % 4];
        const double t = static_cast<double>(j) / kPieces;
        uv.push_back({p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t});
      }
  }
  std::vector<std::optional<PicturePoint>> out;
  if (r.frame == RegionFrame::image) {
    for (const auto& [u, v] : uv)
      out.push_back(place.image(r.points[0][0] + u * c - v * s, r.points[0][1] + u * s + v * c));
    return out;
  }
  const SkyPosition centre = regionSkyToJ2000(r.frame, r.points[0][0], r.points[0][1]);
  // The shape's first axis at the angle from west towards north: east (xi)
  // and north (eta) components.
  for (const auto& [u, v] : uv) {
    const double xi = (-u * c + v * s) * kDeg, eta = (u * s + v * c) * kDeg;
    out.push_back(place.sky(fromTangentPlane(centre, xi, eta)));
  }
  return out;
}

}  // namespace

SkyPosition regionSkyToJ2000(RegionFrame frame, double lon, double lat) {
  if (frame == RegionFrame::galactic) {
    double ra = 0, dec = 0;
    eraG2icrs(lon * kDeg, lat * kDeg, &ra, &dec);
    return {ra, dec};
  }
  return {eraAnp(lon * kDeg), lat * kDeg};
}

std::vector<RegionFigure> regionFigures(const RegionFile& file, const ImageSolution& solution,
                                        int naxis2) {
  std::vector<RegionFigure> out;
  const Placer place(solution, naxis2);
  for (const RegionFileEntry& e : file.entries) {
    if (e.isComment) continue;
    const Region& r = e.region;
    RegionFigure f;
    f.color = file.colorOf(r);
    f.width = file.widthOf(r);
    f.text = r.text;
    const auto centre = place.at(r, r.points[0]);
    if (!centre) continue;
    switch (r.shape) {
      case RegionShape::circle: {
        std::vector<std::optional<PicturePoint>> pts;
        for (int k = 0; k < kCirclePoints; ++k) {
          const double t = 2 * std::numbers::pi * k / kCirclePoints;
          if (r.frame == RegionFrame::image)
            pts.push_back(place.image(r.points[0][0] + r.sizes[0] * std::cos(t),
                                      r.points[0][1] + r.sizes[0] * std::sin(t)));
          else
            pts.push_back(place.sky(atDistance(
                regionSkyToJ2000(r.frame, r.points[0][0], r.points[0][1]), r.sizes[0] * kDeg, t)));
        }
        addPolyline(pts, true, &f);
        break;
      }
      case RegionShape::ellipse:
        addPolyline(outline(r, place, true), true, &f);
        break;
      case RegionShape::box:
        addPolyline(outline(r, place, false), true, &f);
        break;
      case RegionShape::polygon:
      case RegionShape::line: {
        std::vector<std::optional<PicturePoint>> pts;
        for (const auto& p : r.points) pts.push_back(place.at(r, p));
        addPolyline(pts, r.shape == RegionShape::polygon, &f);
        break;
      }
      case RegionShape::point:
        f.symbolAt = centre;
        f.symbol = r.symbol;
        f.symbolSize = r.symbolSize;
        break;
      case RegionShape::text:
        break;
    }
    if (!f.text.empty()) f.textAt = centre;
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace vv
