#include "chart/instrument_fields.h"

#include <cmath>
#include <numbers>

#include "sky/angle_text.h"
#include "viewer/text_fields.h"

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kArcsec = kPi / 648000;
constexpr double kMaxSize = 10 * 3600 * kArcsec;  // 10 degrees

std::string trimmed(std::string_view s) { return std::string(trimmedBlanks(s)); }

bool sizeOf(std::string_view text, double unit, double* value) {
  const std::string t = trimmed(text);
  double v = 0;
  if (t.empty() || !tryParseNumber(t, &v)) return false;
  v *= unit;
  if (!(v > 0 && v <= kMaxSize)) return false;
  *value = v;
  return true;
}

// "AxB" or "AxB@PA" ('×' for 'x'), both sizes in unit [rad]; the angle in degrees.
std::optional<InstrumentField> parseBox(std::string_view text, double unit, FieldShape shape) {
  // '×' is the two bytes C3 97 in UTF-8.
  std::string t;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 1 < text.size() && text[i] == '\xC3' && text[i + 1] == '\x97') {
      t += 'x';
      ++i;
    } else {
      t += text[i];
    }
  }
  InstrumentField f;
  f.shape = shape;
  const auto atSign = t.find('@');
  const std::string size = t.substr(0, atSign);
  if (atSign != std::string::npos) {
    const std::string angle = trimmed(std::string_view(t).substr(atSign + 1));
    double pa = 0;
    if (angle.empty() || !tryParseNumber(angle, &pa) || !std::isfinite(pa)) return std::nullopt;
    f.positionAngle = pa * kPi / 180;
  }
  const auto x = size.find_first_of("xX");
  if (x == std::string::npos || size.find_first_of("xX", x + 1) != std::string::npos)
    return std::nullopt;
  double a = 0, b = 0;
  if (!sizeOf(std::string_view(size).substr(0, x), unit, &a) ||
      !sizeOf(std::string_view(size).substr(x + 1), unit, &b))
    return std::nullopt;
  // A slit is LENGTH x WIDTH, a field WIDTH x HEIGHT.
  if (shape == FieldShape::Slit) {
    f.height = a / kArcsec;
    f.width = b / kArcsec;
  } else {
    f.width = a / kArcsec;
    f.height = b / kArcsec;
  }
  f.text = trimmed(text);
  return f;
}

}  // namespace

std::optional<InstrumentField> parseFovText(std::string_view text) {
  return parseBox(text, 60 * kArcsec, FieldShape::Rectangle);
}

std::optional<InstrumentField> parseSlitText(std::string_view text) {
  return parseBox(text, kArcsec, FieldShape::Slit);
}

std::optional<InstrumentField> parseFovCircleText(std::string_view text) {
  InstrumentField f;
  f.shape = FieldShape::Circle;
  double r = 0;
  if (!sizeOf(text, 60 * kArcsec, &r)) return std::nullopt;
  f.width = f.height = r / kArcsec;
  f.text = trimmed(text);
  return f;
}

InstrumentField turnedBy(InstrumentField field, double angle) {
  field.positionAngle += angle;
  return field;
}

SkyPosition standardCoordinatesToSky(const SkyPosition& centre, double xi, double eta) {
  const double sd = std::sin(centre.dec), cd = std::cos(centre.dec);
  const double dec = std::atan2(sd + eta * cd, std::hypot(xi, cd - eta * sd));
  double ra = centre.ra + std::atan2(xi, cd - eta * sd);
  ra = std::fmod(ra, 2 * kPi);
  if (ra < 0) ra += 2 * kPi;
  return {ra, dec};
}

namespace {

// A point of the field's own frame, (across, along) [rad] from its centre,
// in standard coordinates: along points at the position angle, across 90
// degrees further round towards east's side ("left" with the angle up).
SkyPosition fieldPoint(const InstrumentField& f, const SkyPosition& centre, double across,
                       double along) {
  const double s = std::sin(f.positionAngle), c = std::cos(f.positionAngle);
  const double xi = along * s + across * c;
  const double eta = along * c - across * s;
  return standardCoordinatesToSky(centre, xi, eta);
}

}  // namespace

std::vector<SkyPosition> fieldCornersOnSky(const InstrumentField& f, const SkyPosition& centre) {
  if (f.shape == FieldShape::Circle) return {};
  const double w = f.width * kArcsec / 2, h = f.height * kArcsec / 2;
  return {fieldPoint(f, centre, w, h), fieldPoint(f, centre, -w, h), fieldPoint(f, centre, -w, -h),
          fieldPoint(f, centre, w, -h)};
}

std::vector<SkyPosition> fieldOutlineOnSky(const InstrumentField& f, const SkyPosition& centre,
                                           int pointsPerSide) {
  pointsPerSide = std::max(1, pointsPerSide);
  std::vector<SkyPosition> out;
  if (f.shape == FieldShape::Circle) {
    // A circle of angular radius r is a circle of radius tan r on the tangent plane.
    const double r = std::tan(f.width * kArcsec);
    const int n = 4 * pointsPerSide;
    for (int i = 0; i <= n; ++i) {
      const double t = 2 * kPi * (i % n) / n;
      out.push_back(standardCoordinatesToSky(centre, r * std::sin(t), r * std::cos(t)));
    }
    return out;
  }
  const double w = f.width * kArcsec / 2, h = f.height * kArcsec / 2;
  const double corners[5][2] = {{w, h}, {-w, h}, {-w, -h}, {w, -h}, {w, h}};
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < pointsPerSide; ++i) {
      const double t = double(i) / pointsPerSide;
      const double a = corners[side][0] + t * (corners[side + 1][0] - corners[side][0]);
      const double b = corners[side][1] + t * (corners[side + 1][1] - corners[side][1]);
      out.push_back(fieldPoint(f, centre, a, b));
    }
  out.push_back(out.front());
  return out;
}

std::vector<std::vector<PicturePoint>> fieldOutlineInPicture(const InstrumentField& field,
                                                             const SkyPosition& centre,
                                                             const ImageSolution& solution,
                                                             int naxis1, int naxis2, bool* inside) {
  bool all = true;
  std::vector<std::vector<PicturePoint>> pieces(1);
  for (const SkyPosition& s : fieldOutlineOnSky(field, centre)) {
    const auto px = solution.skyToPixel(s);
    if (!px) {
      all = false;
      if (!pieces.back().empty()) pieces.emplace_back();
      continue;
    }
    const PicturePoint q = fitsToPicture(*px, naxis2);
    if (!(q.x >= 0 && q.y >= 0 && q.x <= naxis1 && q.y <= naxis2)) all = false;
    pieces.back().push_back(q);
  }
  std::erase_if(pieces, [](const std::vector<PicturePoint>& p) { return p.size() < 2; });
  if (inside) *inside = all;
  return pieces;
}

}  // namespace vv
