#include "viewer/text_fields.h"

#include "sky/angle_text.h"

namespace vv {

std::optional<double> sexagesimalValue(std::string_view text) {
  std::string t(trimmedBlanks(text));
  const bool negative = !t.empty() && t[0] == '-';
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.erase(0, 1);
  for (char& c : t)
    if (c == 'h' || c == 'd' || c == 'm' || c == 's' || c == ':') c = ' ';
  double parts[3] = {0, 0, 0};
  int n = 0;
  std::string_view rest = t;
  while (!(rest = trimmedBlanks(rest)).empty()) {
    const auto end = rest.find_first_of(kBlanks);
    if (n == 3 || !tryParseNumber(rest.substr(0, end), &parts[n])) return std::nullopt;
    ++n;
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
  if (n == 0) return std::nullopt;
  const double v = parts[0] + parts[1] / 60 + parts[2] / 3600;
  return negative ? -v : v;
}

}  // namespace vv
