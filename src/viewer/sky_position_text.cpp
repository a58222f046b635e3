#include "viewer/sky_position_text.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "sky/angle_text.h"

namespace vv {
namespace {

struct Token {
  std::string text;  // sign, digits, at most one '.' with digits
  bool signedToken = false;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text with unit marks and separators made blanks; marks tells whether
// any sexagesimal mark was seen.
std::string blanked(std::string_view text, bool& marks) {
  static constexpr std::string_view kMarks[] = {"\xC2\xB0", "\xE2\x80\xB2", "\xE2\x80\xB3",
                                                "\xC2\xBA"};  // ° ′ ″ º
  std::string out;
  marks = false;
  for (std::size_t i = 0; i < text.size();) {
    bool matched = false;
    for (std::string_view m : kMarks)
      if (text.substr(i).starts_with(m)) {
        out += ' ';
        i += m.size();
        marks = matched = true;
        break;
      }
    if (matched) continue;
    if (text.substr(i).starts_with("\xE2\x88\x92")) {  // U+2212 minus sign
      out += '-';
      i += 3;
      continue;
    }
    const char c = text[i++];
    const bool digitBefore = !out.empty() && (isDigit(out.back()) || out.back() == '.');
    if (c == ':' || c == '\'' || c == '"' ||
        (digitBefore && (c == 'h' || c == 'm' || c == 's' || c == 'd' || c == 'H' || c == 'M' ||
                         c == 'S' || c == 'D'))) {
      out += ' ';
      marks = true;
    } else if (c == ',' || c == '\t') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

bool validNumber(std::string_view t) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (t.empty() || t == ".") return false;
  int dots = 0;
  for (char c : t) {
    if (c == '.')
      ++dots;
    else if (!isDigit(c))
      return false;
  }
  return dots <= 1;
}

// The sexagesimal value of numbers (units, minutes, seconds); false when a
// field is out of range or a fraction is not on the last one.
bool sexagesimal(const std::vector<Token>& t, std::size_t from, std::size_t to, double maxUnits,
                 bool allowSign, double& value) {
  const std::size_t n = to - from;
  if (n < 1 || n > 3) return false;
  double sign = 1, sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    std::string s = t[i].text;
    if (t[i].signedToken) {
      if (i != from || !allowSign) return false;
      if (s[0] == '-') sign = -1;
      s.erase(0, 1);
    }
    if (i + 1 < to && s.find('.') != std::string::npos) return false;
    double v = 0;
    if (!tryParseNumber(s, &v)) return false;
    const std::size_t k = i - from;
    if (k > 0 && !(v < 60)) return false;
    sum += v / (k == 0 ? 1 : k == 1 ? 60 : 3600);
  }
  if (!(sum < maxUnits) && !(maxUnits == 90 && sum == 90)) return false;
  value = sign * sum;
  return true;
}

}  // namespace

std::optional<SkyPositionDegrees> parseSkyPositionText(std::string_view text) {
  bool marks = false;
  const std::string s = blanked(text, marks);
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    Token t{s.substr(i, j - i), s[i] == '+' || s[i] == '-'};
    if (!validNumber(t.text)) return std::nullopt;
    tokens.push_back(std::move(t));
    i = j;
  }
  if (tokens.size() < 2 || tokens.size() > 6 || tokens[0].signedToken) return std::nullopt;
  std::size_t split = 0;
  for (std::size_t i = 1; i < tokens.size(); ++i)
    if (tokens[i].signedToken) {
      if (split) return std::nullopt;
      split = i;
    }
  if (!split) {
    if (tokens.size() % 2) return std::nullopt;
    split = tokens.size() / 2;
  }
  SkyPositionDegrees p;
  if (tokens.size() == 2 && !marks) {
    double ra = 0, dec = 0;
    if (!tryParseNumber(tokens[0].text, &ra) || !tryParseNumber(tokens[1].text, &dec) ||
        !(ra >= 0 && ra < 360) || !(dec >= -90 && dec <= 90))
      return std::nullopt;
    p.ra = ra;
    p.dec = dec;
    return p;
  }
  double hours = 0, dec = 0;
  if (!sexagesimal(tokens, 0, split, 24, false, hours) ||
      !sexagesimal(tokens, split, tokens.size(), 90, true, dec))
    return std::nullopt;
  p.ra = hours * 15;
  p.dec = dec;
  return p;
}

TargetTexts targetTextsFor(const SkyPositionDegrees& position) {
  constexpr double kDegToRad = std::numbers::pi / 180;
  return {raToSecondsText(position.ra * kDegToRad, ':'),
          decToSecondsText(position.dec * kDegToRad, ':')};
}

std::string positionText(const SkyPositionDegrees& position) {
  // Whole tenths of a second of time and whole arc seconds, then split.
  long long tenths = std::llround(position.ra / 15 * 36000);
  tenths %= 24LL * 36000;
  if (tenths < 0) tenths += 24LL * 36000;
  const long long arcsec = std::llround(std::fabs(position.dec) * 3600);
  char text[40];
  std::snprintf(text, sizeof text, "%02lld %02lld %02lld.%lld %c%02lld %02lld %02lld",
                tenths / 36000, tenths / 600 % 60, tenths / 10 % 60, tenths % 10,
                position.dec < 0 && arcsec > 0 ? '-' : '+', arcsec / 3600, arcsec / 60 % 60,
                arcsec % 60);
  return text;
}

}  // namespace vv
