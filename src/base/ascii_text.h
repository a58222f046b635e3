// Small helpers on byte texts that every layer uses: trimming a set of bytes
// off the ends, ASCII lower case (never the locale's), a folder's closing
// slash. Header only, no Qt, nothing of the other layers.
#pragma once

#include <string>
#include <string_view>

namespace vv {

// Blanks, tabs, carriage returns and line feeds.
inline constexpr std::string_view kBlanks = " \t\r\n";
// Blanks, tabs and carriage returns: the blanks of a line read from a file
// that may have CR LF line ends.
inline constexpr std::string_view kLineBlanks = " \t\r";

// s without any of the bytes of set at either end.
constexpr std::string_view trimmed(std::string_view s, std::string_view set) {
  const std::size_t first = s.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(set) - first + 1);
}

// s without any of the bytes of set at its start.
constexpr std::string_view trimmedFront(std::string_view s, std::string_view set) {
  const std::size_t first = s.find_first_not_of(set);
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

// s without any of the bytes of set at its end.
constexpr std::string_view trimmedBack(std::string_view s, std::string_view set) {
  const std::size_t last = s.find_last_not_of(set);
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// s without blanks and control characters (bytes up to ' ') at either end.
constexpr std::string_view trimmedControls(std::string_view s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
  return s.substr(begin, end - begin);
}

// s without blanks, tabs, carriage returns and line feeds at either end.
constexpr std::string_view trimmedBlanks(std::string_view s) { return trimmed(s, kBlanks); }

// c, or its lower case when it is one of A-Z.
constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// s with A-Z turned to a-z, every other byte as it is.
inline std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

// folder with a '/' at its end (one added when it has none, also to an empty
// one).
inline std::string withSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace vv
