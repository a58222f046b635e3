#include "sky/overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "base/ascii_text.h"
#include "sky/angle_text.h"

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
constexpr double kArcsecPerRad = 206264.80624709636;
constexpr double kRadPerArcsec = 1 / kArcsecPerRad;
constexpr double kRadPerTimeSecond = kPi / 43200;

constexpr int kMaxLines = 6;
constexpr int kMaxLinesAroundPole = 12;
constexpr double kChordSkyTolerance = 0.05 * kRadPerArcsec;
constexpr double kChordPixelTolerance = 0.25;
constexpr int kTraceIntervals = 64;
constexpr int kMaxRefinement = 20;

// Declination steps [arcsec] and right ascension steps [s of time].
constexpr std::array<double, 18> kDeclinationSteps = {
    1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 18000, 36000, 54000, 108000};
constexpr std::array<double, 16> kRightAscensionSteps = {
    1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600};
// Scale bar lengths [arcsec].
constexpr std::array<double, 18> kScaleBarLengths = kDeclinationSteps;

template <std::size_t N>
double stepFor(const std::array<double, N>& steps, double unit, double span, int maxLines) {
  for (double s : steps)
    if (span / (s * unit) <= maxLines) return s * unit;
  return steps.back() * unit;
}

double wrapAngle(double a) { return std::remainder(a, kTwoPi); }  // into [-pi, pi]

double normalizedRa(double ra) {
  ra = std::fmod(ra, kTwoPi);
  if (ra < 0) ra += kTwoPi;
  if (ra >= kTwoPi) ra = 0;
  return ra;
}

std::string trimmedFront(const std::string& s) { return std::string(vv::trimmedFront(s, " ")); }

struct Rect {
  double width, height;
  bool contains(const PicturePoint& p, double margin = 0) const {
    return p.x >= -margin && p.x <= width + margin && p.y >= -margin && p.y <= height + margin;
  }
};

// The part of segment a-b inside r (Liang-Barsky), as parameters t0 <= t1 in
// [0, 1]; false when nothing is inside.
bool clipSegment(const Rect& r, const PicturePoint& a, const PicturePoint& b, double& t0,
                 double& t1) {
  t0 = 0;
  t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x, r.width - a.x, a.y, r.height - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

using Polyline = std::vector<PicturePoint>;

PicturePoint lerp(const PicturePoint& a, const PicturePoint& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The pieces of line inside r. A closed line (first and last point alike)
// whose start lies inside keeps its first and last piece as one.
std::vector<Polyline> clipPolyline(const Rect& r, const Polyline& line) {
  std::vector<Polyline> pieces;
  bool open = false;
  for (std::size_t i = 1; i < line.size(); ++i) {
    double t0, t1;
    if (!clipSegment(r, line[i - 1], line[i], t0, t1)) {
      open = false;
      continue;
    }
    if (!open || t0 > 0) {
      pieces.push_back({lerp(line[i - 1], line[i], t0)});
    }
    pieces.back().push_back(lerp(line[i - 1], line[i], t1));
    open = t1 == 1;
  }
  const bool closed = line.size() > 2 && std::hypot(line.front().x - line.back().x,
                                                    line.front().y - line.back().y) < 1e-6;
  if (closed && pieces.size() > 1 && r.contains(line.front()) && open) {
    Polyline& last = pieces.back();
    last.insert(last.end(), pieces.front().begin() + 1, pieces.front().end());
    pieces.front() = std::move(last);
    pieces.pop_back();
  }
  return pieces;
}

// Traces one grid line over the parameter range [t0, t1] (right ascension
// offset from the centre for a parallel, declination for a meridian) into
// polylines in picture coordinates, broken where the inverse has no pixel.
class LineTracer {
 public:
  LineTracer(const ImageSolution& solution, int naxis1, int naxis2, GridAxis axis, double value,
             double centreRa)
      : solution_(solution),
        naxis2_(naxis2),
        rect_{double(naxis1), double(naxis2)},
        axis_(axis),
        value_(value),
        centreRa_(centreRa) {}

  std::vector<Polyline> trace(double t0, double t1) {
    std::vector<Polyline> lines;
    Polyline current;
    std::optional<PicturePoint> prev = at(t0);
    if (prev) current.push_back(*prev);
    for (int i = 1; i <= kTraceIntervals; ++i) {
      const double ta = t0 + (t1 - t0) * (i - 1) / kTraceIntervals;
      const double tb = i == kTraceIntervals ? t1 : t0 + (t1 - t0) * i / kTraceIntervals;
      const std::optional<PicturePoint> next = at(tb);
      if (prev && next) {
        refine(ta, *prev, tb, *next, 0, current);
      } else if (!next && current.size() > 1) {
        lines.push_back(std::move(current));
        current.clear();
      } else if (!next) {
        current.clear();
      } else {
        current = {*next};
      }
      prev = next;
    }
    if (current.size() > 1) lines.push_back(std::move(current));
    return lines;
  }

 private:
  SkyPosition skyOf(double t) const {
    return axis_ == GridAxis::Declination ? SkyPosition{normalizedRa(centreRa_ + t), value_}
                                          : SkyPosition{value_, t};
  }

  std::optional<PicturePoint> at(double t) const {
    const auto p = solution_.skyToPixel(skyOf(t));
    if (!p) return std::nullopt;
    return fitsToPicture(*p, naxis2_);
  }

  // How far the readout at picture point p is from the line, on the sky [rad].
  double skyError(const PicturePoint& p) const {
    const PixelPosition f = pictureToFits(p, naxis2_);
    const SkyPosition s = solution_.pixelToSky(f.x, f.y);
    if (axis_ == GridAxis::Declination) return std::fabs(s.dec - value_);
    return std::fabs(wrapAngle(s.ra - value_)) * std::cos(s.dec);
  }

  // Appends the points after a up to and including b.
  void refine(double ta, const PicturePoint& a, double tb, const PicturePoint& b, int depth,
              Polyline& out) const {
    const double tm = (ta + tb) / 2;
    const std::optional<PicturePoint> m = at(tm);
    if (m && depth < kMaxRefinement && nearPicture(a, b, *m)) {
      const PicturePoint chordMid{(a.x + b.x) / 2, (a.y + b.y) / 2};
      const double deviation = std::hypot(m->x - chordMid.x, m->y - chordMid.y);
      if (deviation > kChordPixelTolerance || skyError(chordMid) > kChordSkyTolerance) {
        refine(ta, a, tm, *m, depth + 1, out);
        refine(tm, *m, tb, b, depth + 1, out);
        return;
      }
    }
    out.push_back(b);
  }

  // Whether the chord's neighbourhood touches the picture: far outside it the
  // line need not be followed closely.
  bool nearPicture(const PicturePoint& a, const PicturePoint& b, const PicturePoint& m) const {
    const double margin = 2;
    const double minX = std::min({a.x, b.x, m.x}), maxX = std::max({a.x, b.x, m.x});
    const double minY = std::min({a.y, b.y, m.y}), maxY = std::max({a.y, b.y, m.y});
    return maxX >= -margin && minX <= rect_.width + margin && maxY >= -margin &&
           minY <= rect_.height + margin;
  }

  const ImageSolution& solution_;
  int naxis2_;
  Rect rect_;
  GridAxis axis_;
  double value_;
  double centreRa_;
};

PictureEdge edgeOf(const Rect& r, const PicturePoint& p) {
  const double eps = 1e-6 * std::max(r.width, r.height);
  if (std::fabs(p.x) <= eps) return PictureEdge::Left;
  if (std::fabs(p.x - r.width) <= eps) return PictureEdge::Right;
  if (std::fabs(p.y - r.height) <= eps) return PictureEdge::Bottom;
  if (std::fabs(p.y) <= eps) return PictureEdge::Top;
  return PictureEdge::None;
}

// The places for the label: the piece ends on the picture's edges, in the
// preference order of the line's kind, else the leftmost point.
void placeLabel(const Rect& r, GridLine& line) {
  const std::array<PictureEdge, 4> order =
      line.axis == GridAxis::Declination
          ? std::array{PictureEdge::Left, PictureEdge::Right, PictureEdge::Bottom, PictureEdge::Top}
          : std::array{PictureEdge::Bottom, PictureEdge::Top, PictureEdge::Left,
                       PictureEdge::Right};
  for (PictureEdge want : order)
    for (const Polyline& piece : line.pieces)
      for (const PicturePoint* p : {&piece.front(), &piece.back()})
        if (edgeOf(r, *p) == want) line.labelPlaces.push_back({*p, want});
  if (!line.labelPlaces.empty()) return;
  PicturePoint leftmost = line.pieces.front().front();
  for (const Polyline& piece : line.pieces)
    for (const PicturePoint& p : piece)
      if (p.x < leftmost.x) leftmost = p;
  line.labelPlaces.push_back({leftmost, PictureEdge::None});
}

std::string declinationLabel(double value, double step) {
  const double stepArcsec = std::round(step * kArcsecPerRad);
  return trimmedFront(std::fmod(stepArcsec, 60) == 0 ? decToMinutesText(value, ':')
                                                     : decToSecondsText(value, ':'));
}

std::string rightAscensionLabel(double value, double step) {
  const double stepSeconds = std::round(step / kRadPerTimeSecond);
  return trimmedFront(std::fmod(stepSeconds, 6) == 0 ? raToMinutesText(value, ':')
                                                     : raToSecondsText(value, ':'));
}

std::string arcText(double arcsec) {
  auto number = [](double v) { return std::to_string(static_cast<long long>(std::llround(v))); };
  if (arcsec >= 3600 && std::fmod(arcsec, 3600) == 0) return number(arcsec / 3600) + "\u00B0";
  if (arcsec >= 60 && std::fmod(arcsec, 60) == 0) return number(arcsec / 60) + "\u2032";
  return number(arcsec) + "\u2033";
}

// The local derivatives d(xi, eta)/d(px, py) about the position at (px, py).
struct Derivatives {
  double j00, j01, j10, j11;  // [rad/pixel]
};

std::optional<Derivatives> derivativesAt(const ImageSolution& s, double px, double py) {
  const SkyPosition c = s.pixelToSky(px, py);
  constexpr double h = 0.5;
  auto standard = [&](double dx, double dy) {
    return skyToStandardCoordinates(c, s.pixelToSky(px + dx, py + dy));
  };
  const auto xp = standard(h, 0), xm = standard(-h, 0), yp = standard(0, h), ym = standard(0, -h);
  if (!xp || !xm || !yp || !ym) return std::nullopt;
  Derivatives d{((*xp)[0] - (*xm)[0]) / (2 * h), ((*yp)[0] - (*ym)[0]) / (2 * h),
                ((*xp)[1] - (*xm)[1]) / (2 * h), ((*yp)[1] - (*ym)[1]) / (2 * h)};
  const double det = d.j00 * d.j11 - d.j01 * d.j10;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  return d;
}

}  // namespace

PicturePoint fitsToPicture(const PixelPosition& fits, int naxis2) {
  return {fits.x - 0.5, naxis2 + 0.5 - fits.y};
}

PixelPosition pictureToFits(const PicturePoint& picture, int naxis2) {
  return {picture.x + 0.5, naxis2 + 0.5 - picture.y};
}

double declinationStepFor(double span, int maxLines) {
  return stepFor(kDeclinationSteps, kRadPerArcsec, span, maxLines);
}

double rightAscensionStepFor(double span, int maxLines) {
  return stepFor(kRightAscensionSteps, kRadPerTimeSecond, span, maxLines);
}

std::optional<Compass> compassAt(const ImageSolution& solution, double px, double py) {
  const auto d = derivativesAt(solution, px, py);
  if (!d) return std::nullopt;
  const double det = d->j00 * d->j11 - d->j01 * d->j10;
  // Pixel steps that move by +eta (north) and by +xi (east) alone, with y
  // turned downwards for the picture.
  PicturePoint north{-d->j01 / det, -d->j00 / det};
  PicturePoint east{d->j11 / det, d->j10 / det};
  const double n = std::hypot(north.x, north.y), e = std::hypot(east.x, east.y);
  north = {north.x / n, north.y / n};
  east = {east.x / e, east.y / e};
  Compass c;
  c.north = north;
  c.east = east;
  c.northAngle = arcTan2(north.x, -north.y);
  // With north up and east to the left (the sky as seen) the cross product
  // north x east is negative in picture coordinates (y down).
  c.mirrored = north.x * east.y - north.y * east.x > 0;
  return c;
}

Overlay overlayFor(const ImageSolution& solution, int naxis1, int naxis2,
                   std::optional<SkyPosition> target) {
  Overlay o;
  const Rect rect{double(naxis1), double(naxis2)};
  const double cx = (naxis1 + 1) / 2.0, cy = (naxis2 + 1) / 2.0;
  o.centre = solution.pixelToSky(cx, cy);
  const auto target_pixel = solution.skyToPixel(target.value_or(o.centre));
  if (target_pixel) o.target = fitsToPicture(*target_pixel, naxis2);

  const auto d = derivativesAt(solution, cx, cy);
  const auto compass = compassAt(solution, cx, cy);
  if (!d || !compass || naxis1 < 1 || naxis2 < 1) return o;
  o.solved = true;
  o.compass = *compass;
  o.arcsecondsPerPixelX = std::hypot(d->j00, d->j10) * kArcsecPerRad;
  o.arcsecondsPerPixelY = std::hypot(d->j01, d->j11) * kArcsecPerRad;

  const double widthArcsec = naxis1 * o.arcsecondsPerPixelX;
  double bar = kScaleBarLengths.front();
  for (double l : kScaleBarLengths)
    if (l <= widthArcsec / 4) bar = l;
  o.scaleBar = {bar, bar / o.arcsecondsPerPixelX, arcText(bar)};

  // The field's extent on the sky from a grid of readouts over the picture,
  // right ascension as offsets from the centre's.
  constexpr int kSamples = 16;
  double decMin = kPi, decMax = -kPi, raMin = kPi, raMax = -kPi;
  for (int i = 0; i <= kSamples; ++i) {
    for (int j = 0; j <= kSamples; ++j) {
      const PixelPosition f =
          pictureToFits({rect.width * i / kSamples, rect.height * j / kSamples}, naxis2);
      const SkyPosition s = solution.pixelToSky(f.x, f.y);
      if (!std::isfinite(s.ra) || !std::isfinite(s.dec)) continue;
      decMin = std::min(decMin, s.dec);
      decMax = std::max(decMax, s.dec);
      const double dra = wrapAngle(s.ra - o.centre.ra);
      raMin = std::min(raMin, dra);
      raMax = std::max(raMax, dra);
    }
  }
  if (decMin > decMax) return o;
  for (double poleDec : {kPi / 2, -kPi / 2}) {
    const auto p = solution.skyToPixel({0, poleDec});
    if (p && rect.contains(fitsToPicture(*p, naxis2))) {
      o.containsPole = true;
      (poleDec > 0 ? decMax : decMin) = poleDec;
    }
  }
  // A pole in the picture, or a field that wraps more than half way around,
  // takes every right ascension.
  const bool fullCircle = o.containsPole || raMax - raMin > kPi;
  if (fullCircle) {
    raMin = -kPi;
    raMax = kPi;
  } else {
    const double pad = 0.05 * (raMax - raMin) + 1e-9;
    raMin -= pad;
    raMax += pad;
  }
  const double decPad = 0.05 * (decMax - decMin) + 1e-9;
  const double decLow = std::max(-kPi / 2, decMin - decPad);
  const double decHigh = std::min(kPi / 2, decMax + decPad);

  o.declinationStep = declinationStepFor(decMax - decMin, kMaxLines);
  o.rightAscensionStep = fullCircle ? rightAscensionStepFor(kTwoPi, kMaxLinesAroundPole)
                                    : rightAscensionStepFor(raMax - raMin, kMaxLines);

  auto addLine = [&](GridAxis axis, double value, double t0, double t1) {
    GridLine line;
    line.axis = axis;
    line.value = value;
    LineTracer tracer(solution, naxis1, naxis2, axis, value, o.centre.ra);
    for (const Polyline& traced : tracer.trace(t0, t1))
      for (Polyline& piece : clipPolyline(rect, traced))
        if (piece.size() > 1) line.pieces.push_back(std::move(piece));
    if (line.pieces.empty()) return;
    line.label = axis == GridAxis::Declination ? declinationLabel(value, o.declinationStep)
                                               : rightAscensionLabel(value, o.rightAscensionStep);
    placeLabel(rect, line);
    o.lines.push_back(std::move(line));
  };

  const double ds = o.declinationStep;
  for (double k = std::ceil(decLow / ds); k * ds <= decHigh; ++k) {
    const double dec = k * ds;
    if (std::fabs(dec) >= kPi / 2) continue;
    addLine(GridAxis::Declination, dec, raMin, raMax);
  }
  const double rs = o.rightAscensionStep;
  const double raLow = o.centre.ra + raMin, raHigh = o.centre.ra + raMax;
  for (double k = std::ceil(raLow / rs); k * rs <= raHigh; ++k) {
    if (fullCircle && k * rs >= raLow + kTwoPi) break;  // the same meridian again
    addLine(GridAxis::RightAscension, normalizedRa(k * rs), decLow, decHigh);
  }
  return o;
}

}  // namespace vv
