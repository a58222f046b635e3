#include "sky/angle_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace vv {
namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// The display routines round by adding one of these before they truncate.
constexpr long double kHalfTenthMinuteOfTime = kPi / 14400;  // 0.05 min of time
constexpr long double kHalfArcMinute = kPi / 21600;          // 0.5 arcmin
constexpr long double kHalfHundredthSecond = kPi / 8640000;  // 0.005 s of time
constexpr long double kHalfTenthArcSecond = kPi / 12960000;  // 0.05 arcsec

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The pieces of a text that matches the number grammar.
struct NumberParts {
  bool negative = false;
  std::string_view intDigits, fracDigits;
  bool expNegative = false;
  std::string_view expDigits;
};

bool matchNumber(std::string_view text, NumberParts& p) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) p.negative = text[i++] == '-';
  if (i == n) return false;  // empty, blanks only, or a lone sign
  std::size_t start = i;
  while (i < n && isDigit(text[i])) ++i;
  p.intDigits = text.substr(start, i - start);
  if (i < n && text[i] == '.') {
    start = ++i;
    while (i < n && isDigit(text[i])) ++i;
    p.fracDigits = text.substr(start, i - start);
  }
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) p.expNegative = text[i++] == '-';
    start = i;
    while (i < n && isDigit(text[i])) ++i;
    p.expDigits = text.substr(start, i - start);
    if (p.expDigits.empty()) return false;
  }
  return i == n;
}

// Correctly rounded value of matched parts. std::from_chars accepts neither a
// "+" nor an empty mantissa, so an unsigned canonical form is handed to it.
double numberValue(const NumberParts& p) {
  std::string canonical;
  canonical.reserve(p.intDigits.size() + p.fracDigits.size() + p.expDigits.size() + 4);
  canonical.append(p.intDigits.empty() ? std::string_view("0") : p.intDigits);
  if (!p.fracDigits.empty()) canonical.append(".").append(p.fracDigits);
  if (!p.expDigits.empty()) canonical.append(p.expNegative ? "e-" : "e").append(p.expDigits);

  double magnitude = 0;
  const auto [end, ec] =
      std::from_chars(canonical.data(), canonical.data() + canonical.size(), magnitude);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the double range: overflow gives infinity, underflow zero, as
    // correct rounding does. Which one it is follows from the decimal place of
    // the first significant digit plus the exponent.
    std::int64_t place = 0;
    const std::size_t firstInt = p.intDigits.find_first_not_of('0');
    if (firstInt != std::string_view::npos) {
      place = static_cast<std::int64_t>(p.intDigits.size() - firstInt) - 1;
    } else {
      const std::size_t firstFrac = p.fracDigits.find_first_not_of('0');
      place = -static_cast<std::int64_t>(firstFrac) - 1;
    }
    std::int64_t exponent = 0;
    for (char c : p.expDigits) {
      exponent = exponent * 10 + (c - '0');
      if (exponent > 1'000'000'000) break;  // far beyond any double
    }
    if (p.expNegative) exponent = -exponent;
    magnitude = place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return p.negative ? -magnitude : magnitude;
}

// Decimal text of an integral double (a trunc result), exact at any size.
// A negative zero reads as "0", as an integer would.
std::string integralText(double v) {
  std::array<char, 400> buf;
  const auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), v + 0.0, std::chars_format::fixed, 0);
  return std::string(buf.data(), res.ptr);
}

std::string twoDigitsOf(double truncated) {
  std::string s = integralText(truncated);
  if (s.size() == 1) s.insert(s.begin(), '0');
  return s;
}

// Right-aligned in two characters; a longer text is cut to maxLength.
std::string fieldOfTwo(double truncated, std::size_t maxLength) {
  std::string s = integralText(truncated);
  if (s.size() == 1) s.insert(s.begin(), ' ');
  if (s.size() > maxLength) s.resize(maxLength);
  return s;
}

// The character whose code is that of "0" plus t. Only a non-finite angle
// gives a t that is not a small integer; it shows as "?".
char digitChar(double t) {
  if (!std::isfinite(t) || std::fabs(t) > 1000) return '?';
  return static_cast<char>('0' + static_cast<int>(t));
}

// Hours and degrees: the offset is added in extended precision and the sum
// stored as a double; the scaling to hours or degrees is again a double.
double hoursOf(double ra, long double offset) {
  const double a = static_cast<double>(ra + offset);
  return static_cast<double>(a * 12.0L / kPi);
}

double degreesOf(double dec, long double offset) {
  const double a = static_cast<double>(std::fabs(dec) + offset);
  return static_cast<double>(a * 180.0L / kPi);
}

}  // namespace

bool tryParseNumber(std::string_view text, double* value) {
  NumberParts parts;
  if (!matchNumber(text, parts)) return false;
  *value = numberValue(parts);
  return true;
}

double parseNumber(std::string_view text) {
  double value = 0;
  if (!tryParseNumber(text, &value))
    throw IllegalTextError(std::string(text) + " contains illegal character(s)!");
  return value;
}

double parseAngle(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return parseNumber(text);
  // The seconds forms pad the units after their sign ("- 2: 07  27.4").
  std::string_view unitsText = text.substr(0, colon);
  std::string signedUnits;
  const std::size_t sign = unitsText.find_first_not_of(' ');
  if (sign != std::string_view::npos && (unitsText[sign] == '-' || unitsText[sign] == '+') &&
      sign + 1 < unitsText.size() && unitsText[sign + 1] == ' ') {
    const std::size_t digits = unitsText.find_first_not_of(' ', sign + 1);
    double value = 0;
    if (digits != std::string_view::npos) {
      signedUnits = std::string(1, unitsText[sign]) + std::string(unitsText.substr(digits));
      if (tryParseNumber(signedUnits, &value)) unitsText = signedUnits;
    }
  }
  const double units = parseNumber(unitsText);
  const std::string_view rest = text.substr(colon + 1);
  // The seconds forms: minutes, blanks, seconds (" 2: 32  01.23").
  double minutes = 0, seconds = 0;
  const std::size_t first = rest.find_first_not_of(' ');
  const std::size_t gap = first == std::string_view::npos ? first : rest.find(' ', first);
  const std::size_t secondsAt =
      gap == std::string_view::npos ? gap : rest.find_first_not_of(' ', gap);
  if (secondsAt != std::string_view::npos && tryParseNumber(rest.substr(0, gap), &minutes) &&
      tryParseNumber(rest.substr(secondsAt), &seconds))
    minutes += seconds / 60;
  else
    minutes = parseNumber(rest);
  // The minus may stand anywhere, so "-0:30" is negative although -0 is not.
  if (text.find('-') != std::string_view::npos) return units - minutes / 60;
  return units + minutes / 60;
}

int parseInteger(std::string_view text) {
  std::size_t first = 0, last = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  std::string_view body = text.substr(first, last - first);
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // from_chars alone would take a "-" itself and a second sign after ours.
  std::int64_t magnitude = 0;
  bool ok = !body.empty();
  for (char c : body) {
    if (!isDigit(c) || magnitude > 2147483648LL) {
      ok = false;
      break;
    }
    magnitude = magnitude * 10 + (c - '0');
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (!ok || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
    throw IntegerTextError("'" + std::string(text) + "' is not a valid integer value");
  return static_cast<int>(value);
}

std::string twoDigits(int value) {
  std::array<char, 16> buf;
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  std::string s(buf.data(), res.ptr);
  if (s.size() == 1) s.insert(s.begin(), '0');
  return s;
}

// The four display routines work in extended precision from the double hours
// or degrees, left to right, and only truncate: the offset did the rounding.

std::string raToMinutesText(double ra, char sep) {
  const long double h = hoursOf(ra, kHalfTenthMinuteOfTime);
  const long double H = std::trunc(h);
  const long double M = std::trunc((h - H) * 60);
  const long double T = std::trunc((h - H - M / 60) * 600);
  std::string s = fieldOfTwo(static_cast<double>(H), 2);
  s += sep;
  s += ' ';
  s += twoDigitsOf(static_cast<double>(M));
  s += '.';
  s += digitChar(static_cast<double>(T));
  return s;
}

std::string decToMinutesText(double dec, char sep) {
  const char sign = dec < 0 ? '-' : '+';
  const long double d = degreesOf(dec, kHalfArcMinute);
  const long double D = std::trunc(d);
  const long double M = std::trunc((d - D) * 60);
  std::string degrees = integralText(static_cast<double>(D));
  if (degrees.size() > 7) degrees.resize(7);
  std::string s(1, sign);
  s += degrees;
  s += sep;
  s += ' ';
  s += twoDigitsOf(static_cast<double>(M));
  return s;
}

std::string raToSecondsText(double ra, char sep) {
  const long double h = hoursOf(ra, kHalfHundredthSecond);
  const long double H = std::trunc(h);
  const long double M = std::trunc((h - H) * 60);
  const long double S = std::trunc((h - H - M / 60) * 3600);
  const long double C = std::trunc((h - H - M / 60 - S / 3600) * 360000);
  std::string s = fieldOfTwo(static_cast<double>(H), 2);
  s += sep;
  s += ' ';
  s += twoDigitsOf(static_cast<double>(M));
  s += "  ";
  s += twoDigitsOf(static_cast<double>(S));
  s += '.';
  s += twoDigitsOf(static_cast<double>(C));
  return s;
}

std::string decToSecondsText(double dec, char sep) {
  const char sign = dec < 0 ? '-' : '+';
  const long double d = degreesOf(dec, kHalfTenthArcSecond);
  const long double D = std::trunc(d);
  const long double M = std::trunc((d - D) * 60);
  const long double S = std::trunc((d - D - M / 60) * 3600);
  const long double T = std::trunc((d - D - M / 60 - S / 3600) * 36000);
  std::string s(1, sign);
  s += fieldOfTwo(static_cast<double>(D), 5);
  s += sep;
  s += ' ';
  s += twoDigitsOf(static_cast<double>(M));
  s += "  ";
  s += twoDigitsOf(static_cast<double>(S));
  s += '.';
  s += integralText(static_cast<double>(T));
  return s;
}

std::string fixedText(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  std::string s;
  if (std::signbit(value)) s += '-';
  const double magnitude = std::fabs(value);
  if (!std::isfinite(magnitude)) {
    s += std::isnan(magnitude) ? "nan" : "inf";
  } else {
    // The exact decimal expansion of a double has at most 1074 fractional
    // digits, so the digit after the last one kept decides alone: 5 or more
    // rounds the magnitude up (a true half included), less rounds it down.
    constexpr int kExactDigits = 1074;
    std::array<char, 310 + 1 + kExactDigits> buf;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                   std::chars_format::fixed, kExactDigits);
    std::string digits(buf.data(), res.ptr);
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1);
    const bool roundUp = decimals < kExactDigits && fraction[decimals] >= '5';
    if (static_cast<std::size_t>(decimals) <= fraction.size())
      fraction.resize(decimals);
    else
      fraction.append(decimals - fraction.size(), '0');
    if (roundUp) {
      std::string all = whole + fraction;
      std::size_t i = all.size();
      while (i > 0 && all[i - 1] == '9') all[--i] = '0';
      if (i == 0)
        all.insert(all.begin(), '1');
      else
        ++all[i - 1];
      whole = all.substr(0, all.size() - fraction.size());
      fraction = all.substr(all.size() - fraction.size());
    }
    s += whole;
    if (decimals > 0) s += '.' + fraction;
  }
  if (width > 0 && s.size() < static_cast<std::size_t>(width))
    s.insert(s.begin(), static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace vv
