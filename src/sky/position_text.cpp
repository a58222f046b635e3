#include "sky/position_text.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "sky/angle_text.h"

namespace vv {
namespace {

struct Field {
  std::string text;
  bool unitAfter = false;  // a unit letter, sign or colon follows it
};

// Splits the text at blanks, commas, colons and unit marks. Returns false on a
// character that belongs to no position.
bool splitFields(std::string_view text, std::vector<Field>& fields, bool& marked) {
  marked = false;
  std::string current;
  auto flush = [&](bool unit) {
    if (!current.empty()) {
      fields.push_back({current, unit});
      current.clear();
    } else if (unit && !fields.empty()) {
      fields.back().unitAfter = true;
    }
    if (unit) marked = true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("\u2212")) {  // minus sign
      flush(false);
      current.assign(1, '-');
      i += 2;
    } else if (rest.starts_with("\u00B0")) {  // degree sign
      flush(true);
      i += 1;
    } else if (rest.starts_with("\u2032") || rest.starts_with("\u2033")) {  // prime, double prime
      flush(true);
      i += 2;
    } else if (c == ' ' || c == '\t' || c == ',') {
      flush(false);
    } else if (c == ':' || c == 'h' || c == 'H' || c == 'm' || c == 's' || c == 'd' ||
               c == '\'' || c == '"') {
      flush(true);
    } else if ((c == '+' || c == '-') && !current.empty()) {
      flush(false);  // "44.3s+41" and "44.3+41" alike
      current.assign(1, c);
    } else if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' ||
               c == 'E') {
      current += c;
    } else {
      return false;
    }
  }
  flush(false);
  return true;
}

bool signedText(const std::string& t) { return !t.empty() && (t[0] == '+' || t[0] == '-'); }

// Units and up to two sexagesimal parts; only the first may carry a sign.
std::optional<double> sexagesimal(const std::vector<Field>& f, std::size_t from, std::size_t count,
                                  bool& negative) {
  double value = 0, unit = 1;
  negative = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& t = f[from + i].text;
    if (i > 0 && signedText(t)) return std::nullopt;
    double v = 0;
    if (!tryParseNumber(t, &v) || !std::isfinite(v)) return std::nullopt;
    if (i == 0) {
      negative = t[0] == '-';
      v = std::fabs(v);
    } else if (v >= 60) {
      return std::nullopt;
    }
    value += v / unit;
    unit *= 60;
  }
  return value;
}

}  // namespace

std::optional<SkyPosition> parseSkyPosition(std::string_view text) {
  std::vector<Field> f;
  bool marked = false;
  if (!splitFields(text, f, marked) || f.size() < 2 || f.size() > 6) return std::nullopt;
  // Where the declination starts: half way when the halves match, else at the
  // one signed field after the first.
  std::size_t split = 0;
  for (std::size_t i = 1; i < f.size(); ++i) {
    if (signedText(f[i].text)) {
      if (split != 0) return std::nullopt;
      split = i;
    }
  }
  if (split == 0) {
    if (f.size() % 2 != 0) return std::nullopt;
    split = f.size() / 2;
  }
  const std::size_t raCount = split, decCount = f.size() - split;
  if (raCount > 3 || decCount > 3 || signedText(f[0].text)) return std::nullopt;

  bool negative = false;
  const auto ra = sexagesimal(f, 0, raCount, negative);
  const auto dec = sexagesimal(f, split, decCount, negative);
  if (!ra || !dec) return std::nullopt;
  // A lone plain number for the right ascension is degrees.
  const bool raInDegrees = raCount == 1 && !f[0].unitAfter && !marked;
  const double raHours = raInDegrees ? *ra / 15 : *ra;
  if (raHours > 24 || *dec > 90) return std::nullopt;
  constexpr double kPi = std::numbers::pi;
  double raRad = raHours * kPi / 12;
  if (raRad >= 2 * kPi) raRad = 0;
  return SkyPosition{raRad, (negative ? -*dec : *dec) * kPi / 180};
}

}  // namespace vv
