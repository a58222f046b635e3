#include "fits_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/ascii_text.h"

namespace getdss {
namespace {

std::string_view trim(std::string_view s) { return vv::trimmed(s, " \t"); }

// Key, "= ", the value field as given, the comment; 80 columns.
std::string cardWithField(std::string_view key, std::string_view field, std::string_view comment) {
  std::string c(key.substr(0, 8));
  c.resize(8, ' ');
  c += "= ";
  c += field;
  if (!comment.empty()) {
    c += " / ";
    c += comment;
  }
  c.resize(80, ' ');
  return c;
}

// The value right-aligned in columns 11-30.
std::string card(std::string_view key, std::string_view value, std::string_view comment) {
  std::string field;
  if (value.size() < 20) field.assign(20 - value.size(), ' ');
  field += value;
  return cardWithField(key, field, comment);
}

}  // namespace

std::optional<double> parseFitsNumber(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::string s(text);
  std::replace(s.begin(), s.end(), 'D', 'E');
  std::replace(s.begin(), s.end(), 'd', 'e');
  double value = 0;
  const char* end = s.data() + s.size();
  const auto [p, ec] = std::from_chars(s.data(), end, value);
  if (ec != std::errc() || p != end || s.empty()) return std::nullopt;
  return value;
}

std::string fitsStringValue(std::string_view text) {
  text = trim(text);
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
    text = text.substr(1, text.size() - 2);
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) {  // '' is a quote inside a FITS string
    s += text[i];
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
  }
  return std::string(trim(s));
}

std::optional<long long> wholeNumber(double value, long long low, long long high) {
  // Compared as doubles first (NaN fails every comparison): only a value that
  // a long long holds is converted, then held to the range.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(value >= -kTwoTo63 && value < kTwoTo63) || value != std::trunc(value)) return std::nullopt;
  const auto whole = static_cast<long long>(value);
  if (whole < low || whole > high) return std::nullopt;
  return whole;
}

std::optional<long long> wholeNumber(std::optional<double> value, long long low, long long high) {
  return value ? wholeNumber(*value, low, high) : std::nullopt;
}

std::optional<double> cardNumber(std::string_view card) {
  if (card.size() < 10 || card.substr(8, 2) != "= ") return std::nullopt;
  std::string_view value = card.substr(10);
  if (const std::size_t slash = value.find('/'); slash != std::string_view::npos)
    value = value.substr(0, slash);
  return parseFitsNumber(value);
}

std::string exactNumberText(double value) {
  std::array<char, 32> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return std::string(buf.data(), r.ptr);
}

std::string numberCard(std::string_view key, double value, std::string_view comment) {
  std::array<char, 32> buf{};
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, 13);
  std::string v(buf.data(), r.ptr);
  std::replace(v.begin(), v.end(), 'e', 'E');
  return card(key, v, comment);
}

std::string integerCard(std::string_view key, long long value, std::string_view comment) {
  std::array<char, 24> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return card(key, std::string_view(buf.data(), r.ptr - buf.data()), comment);
}

std::string textCard(std::string_view key, std::string_view value, std::string_view comment) {
  std::string v = "'";
  for (char ch : value) {
    v += ch;
    if (ch == '\'') v += '\'';
  }
  if (v.size() < 9) v.resize(9, ' ');  // at least 8 characters inside the quotes
  v += '\'';
  return cardWithField(key, v, comment);
}

}  // namespace getdss
