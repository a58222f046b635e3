#include "viewer/dde_target.h"

#include <numbers>

#include "sky/angle_text.h"

namespace vv {

std::string ddeFirstLine(const std::string& text) {
  const std::size_t lf = text.find('\n');
  if (lf == std::string::npos) return text;
  const std::size_t end = lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf;
  return text.substr(0, end);
}

FollowedTarget followedTargetTexts(const std::string& itemText) {
  FollowedTarget target;
  const std::string line = ddeFirstLine(itemText);
  const std::size_t comma = line.find(',');
  if (comma == std::string::npos) return target;
  double ra = 0;
  if (!tryParseNumber(std::string_view(line).substr(0, comma), &ra)) return target;
  target.raText = raToMinutesText(ra, ':');
  double dec = 0;
  if (!tryParseNumber(std::string_view(line).substr(comma + 1), &dec)) return target;
  target.decText = decToMinutesText(dec, ':');
  return target;
}

PokedTarget pokedTargetTexts(const std::string& itemText) {
  const std::string line = ddeFirstLine(itemText);
  const std::size_t comma = line.find(',');
  if (comma == std::string::npos) return {std::string(), line};
  return {line.substr(0, comma), line.substr(comma + 1)};
}

ClickedPositionTexts clickedPositionTexts(const SkyPosition& position) {
  // Hours and degrees multiplied before dividing, in extended precision.
  constexpr long double pi = std::numbers::pi_v<long double>;
  const double hours = static_cast<double>(position.ra * 12.0L / pi);
  const double degrees = static_cast<double>(position.dec * 180.0L / pi);
  return {fixedText(position.ra, 8, 6) + "," + fixedText(position.dec, 9, 6),
          fixedText(hours, 0, 6) + "," + fixedText(degrees, 9, 6)};
}

}  // namespace vv
