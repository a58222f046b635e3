#include "chart/space_motion.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <ctime>
#include <numbers>
#include <string_view>

#include "base/ascii_text.h"
#include "sky/angle_text.h"

namespace vv {
namespace {

constexpr double kMasToRad = std::numbers::pi / 648000000.0;

std::string trimmed(std::string_view s) { return std::string(vv::trimmed(s, " \t'")); }

// Digits only, as a whole number; -1 otherwise.
int digitsOf(std::string_view s) {
  if (s.empty() || s.size() > 4) return -1;
  int v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// "hh:mm:ss[.s]" as a fraction of a day; nullopt when malformed.
std::optional<double> dayFraction(std::string_view t) {
  if (t.size() < 8 || t[2] != ':' || t[5] != ':') return std::nullopt;
  const int h = digitsOf(t.substr(0, 2)), m = digitsOf(t.substr(3, 2));
  double s = 0;
  if (h < 0 || h > 23 || m < 0 || m > 59 || !tryParseNumber(t.substr(6), &s) || s < 0 || s >= 61)
    return std::nullopt;
  return (h * 3600 + m * 60 + s) / 86400;
}

}  // namespace

std::optional<ProperMotion> parseProperMotionText(const std::string& text) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  ProperMotion pm;
  if (!tryParseNumber(trimmed(text.substr(0, comma)), &pm.raCosDec) ||
      !tryParseNumber(trimmed(text.substr(comma + 1)), &pm.dec))
    return std::nullopt;
  if (!(std::fabs(pm.raCosDec) < 1e5 && std::fabs(pm.dec) < 1e5)) return std::nullopt;
  return pm;
}

std::optional<double> parseEpochText(const std::string& text) {
  double y = 0;
  if (!tryParseNumber(trimmed(text), &y) || !(y >= 1000 && y <= 3000)) return std::nullopt;
  return y;
}

std::optional<SkyPosition> movedByProperMotion(const SkyPosition& at, const ProperMotion& pm,
                                               double from, double to) {
  double a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  eraEpj2jd(from, &a1, &a2);
  eraEpj2jd(to, &b1, &b2);
  // eraPmsafe takes d(alpha)/dt itself, not mu_alpha cos(dec).
  const double cosDec = std::cos(at.dec);
  if (cosDec <= 0) return std::nullopt;
  const double pmr = pm.raCosDec * kMasToRad / cosDec, pmd = pm.dec * kMasToRad;
  double ra = 0, dec = 0, pmr2 = 0, pmd2 = 0, px2 = 0, rv2 = 0;
  const int status =
      eraPmsafe(at.ra, at.dec, pmr, pmd, 0, 0, a1, a2, b1, b2, &ra, &dec, &pmr2, &pmd2, &px2, &rv2);
  // Status 1..7 are warnings (the distance assumed for a zero parallax).
  if (status < 0) return std::nullopt;
  return SkyPosition{eraAnp(ra), dec};
}

std::optional<double> julianEpochOfDate(const std::string& dateObs, const std::string& ut) {
  const std::string d = trimmed(dateObs);
  int y = -1, m = -1, day = -1;
  std::optional<double> fraction = 0.0;
  if (d.size() >= 10 && d[4] == '-' && d[7] == '-') {
    y = digitsOf(std::string_view(d).substr(0, 4));
    m = digitsOf(std::string_view(d).substr(5, 2));
    day = digitsOf(std::string_view(d).substr(8, 2));
    if (d.size() > 10) {
      if (d[10] != 'T') return std::nullopt;
      fraction = dayFraction(std::string_view(d).substr(11));
    } else if (!trimmed(ut).empty()) {
      fraction = dayFraction(trimmed(ut));
    }
  } else if (d.size() == 8 && d[2] == '/' && d[5] == '/') {
    day = digitsOf(std::string_view(d).substr(0, 2));
    m = digitsOf(std::string_view(d).substr(3, 2));
    const int yy = digitsOf(std::string_view(d).substr(6, 2));
    y = yy < 0 ? -1 : 1900 + yy;
    if (!trimmed(ut).empty()) fraction = dayFraction(trimmed(ut));
  }
  if (y < 0 || m < 0 || day < 0 || !fraction) return std::nullopt;
  double djm0 = 0, djm = 0;
  if (eraCal2jd(y, m, day, &djm0, &djm) != 0) return std::nullopt;
  return eraEpj(djm0, djm + *fraction);
}

double julianEpochOfMjd(double mjd) { return eraEpj(ERFA_DJM0, mjd); }

double julianEpochNow() {
  const double unixDays = static_cast<double>(std::time(nullptr)) / 86400.0;
  return eraEpj(ERFA_DJM0, 40587.0 + unixDays);  // MJD 40587 = 1970-01-01
}

}  // namespace vv
