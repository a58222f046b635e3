#include "fits/chart_title.h"

#include <cmath>
#include <numbers>

#include "base/ascii_text.h"
#include "fits/sky_readout.h"
#include "sky/angle_text.h"

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;

std::string trimmed(std::string_view s) { return std::string(vv::trimmed(s, " ")); }

std::string orUnknown(const std::string& s) {
  const std::string t = trimmed(s);
  return t.empty() ? "unknown" : t;
}

std::string whole(double v) { return std::to_string(std::llround(v)); }

// A step of a whole number of units: the largest unit that divides it.
std::string stepText(double amount, const double (&units)[3], const char* const (&names)[3]) {
  for (int i = 0; i < 3; ++i)
    if (amount >= units[i] && std::fmod(amount, units[i]) == 0)
      return whole(amount / units[i]) + names[i];
  return whole(amount) + names[2];
}

}  // namespace

std::string declinationStepText(double step) {
  static constexpr double units[3] = {3600, 60, 1};
  static constexpr const char* names[3] = {"\u00B0", "\u2032", "\u2033"};
  return stepText(std::round(step * 648000 / kPi), units, names);
}

std::string rightAscensionStepText(double step) {
  static constexpr double units[3] = {3600, 60, 1};
  static constexpr const char* names[3] = {" h", " min", " s"};
  return stepText(std::round(step * 43200 / kPi), units, names);
}

std::vector<std::string> chartTitleLines(const FitsHeaderSummary& h, const Overlay& o,
                                         const SkyPosition& p, bool polynomial,
                                         const std::string& surveyCard) {
  std::vector<std::string> lines;
  lines.push_back("Position " + trimmed(raToMinutesText(p.ra, ':')) + "  " +
                  decToMinutesText(p.dec, ':') + "   (" + trimmed(raToSecondsText(p.ra, ':')) +
                  "  " + decToSecondsText(p.dec, 'd') + ")");

  std::string survey = trimmed(h.origin);
  if (survey.empty()) survey = trimmed(h.telescope);
  if (survey.empty()) survey = orUnknown(surveyCard);
  std::string plate = orUnknown(h.plateId);
  if (!trimmed(h.plateLabel).empty()) plate += " (" + trimmed(h.plateLabel) + ")";
  std::string date = orUnknown(h.dateObs);
  if (!trimmed(h.ut).empty()) date += " " + trimmed(h.ut);
  lines.push_back("Survey " + survey + "   Plate " + plate + "   Date " + date);

  const double width = h.naxis1 * o.arcsecondsPerPixelX / 60;
  const double height = h.naxis2 * o.arcsecondsPerPixelY / 60;
  const double northDeg = o.compass.northAngle * 180 / kPi;
  std::string north = "North ";
  if (std::fabs(northDeg) < 0.05)
    north += "up";
  else
    north += fixedText(std::fabs(northDeg), 0, 1) + "\u00B0 " +
             (northDeg > 0 ? "clockwise" : "anticlockwise") + " from up";
  north += o.compass.mirrored ? ", east 90\u00B0 clockwise from it (mirrored)"
                              : ", east 90\u00B0 anticlockwise from it";
  lines.push_back("Field " + fixedText(width, 0, 1) + "\u2032 \u00D7 " + fixedText(height, 0, 1) +
                  "\u2032   Scale " + fixedText(o.arcsecondsPerPixelX, 0, 2) + "\u2033/pixel");
  lines.push_back(north);

  std::string grid = o.lines.empty()
                         ? "Grid none"
                         : "Grid " + declinationStepText(o.declinationStep) + " in declination, " +
                               rightAscensionStepText(o.rightAscensionStep) + " in right ascension";
  // WCSLIB's projection for a header beyond the linear solution, as the
  // readout names it.
  const std::string solution = polynomial       ? "DSS plate polynomial"
                               : h.beyondLinear ? readoutSolutionName(h, false)
                                                : "linear WCS";
  lines.push_back(grid + "   Solution " + solution);
  return lines;
}

}  // namespace vv
