#include "viewer/display_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fits/atomic_file.h"

namespace vv {

namespace {

constexpr const char* kSection = "display";

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "[name]" gives name; anything else "".
std::string sectionOf(const std::string& line) {
  const std::string t = trim(line);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return trim(t.substr(1, t.size() - 2));
  return {};
}

bool keyValueOf(const std::string& line, std::string& key, std::string& value) {
  const std::string t = trim(line);
  if (t.empty() || t[0] == '#' || t[0] == ';' || t[0] == '[') return false;
  const auto eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = trim(t.substr(0, eq));
  value = trim(t.substr(eq + 1));
  return true;
}

std::vector<std::pair<std::string, std::string>> entriesOf(const DisplayScale& s) {
  return {{"scale", scaleLimitsName(s.limits)},
          {"stretch", scaleStretchName(s.stretch)},
          {"invert", s.invert ? "true" : "false"},
          {"nan_colour", rgbToHex(s.nanColour)}};
}

std::string fileText(const std::string& path, bool& missing) {
  std::ifstream in(path, std::ios::binary);
  missing = !in;
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string displaySettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/veskavue/veskavue.conf";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/veskavue/veskavue.conf";
}

DisplayScale displayScaleFromText(const std::string& text, std::vector<std::string>* warnings) {
  DisplayScale s;
  std::string section, key, value;
  const auto warn = [&](const char* what) {
    if (warnings) warnings->push_back("[display] " + key + ": \"" + value + "\" " + what);
  };
  for (const std::string& line : linesOf(text)) {
    if (const std::string head = sectionOf(line); !head.empty()) {
      section = head;
      continue;
    }
    if (section != kSection || !keyValueOf(line, key, value)) continue;
    if (key == "scale") {
      if (const auto l = scaleLimitsFromName(value)) s.limits = *l;
      else warn("is not default, minmax, zscale, p99.5 or p99.9");
    } else if (key == "stretch") {
      if (const auto t = scaleStretchFromName(value)) s.stretch = *t;
      else warn("is not linear, log, sqrt or asinh");
    } else if (key == "invert") {
      if (value == "true" || value == "false") s.invert = value == "true";
      else warn("is not true or false");
    } else if (key == "nan_colour") {
      if (const auto c = rgbFromHex(value)) s.nanColour = *c;
      else warn("is not a colour RRGGBB");
    }
  }
  return s;
}

std::string displayScaleToText(const std::string& text, const DisplayScale& scale) {
  std::vector<std::string> lines = linesOf(text);
  const auto entries = entriesOf(scale);
  std::vector<bool> done(entries.size(), false);
  std::string section, key, value;
  std::size_t sectionEnd = std::string::npos;  // after the section's last non-blank line
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const std::string head = sectionOf(lines[i]); !head.empty()) {
      section = head;
      if (section == kSection && sectionEnd == std::string::npos) sectionEnd = i + 1;
      continue;
    }
    if (section != kSection) continue;
    if (!trim(lines[i]).empty()) sectionEnd = i + 1;
    if (!keyValueOf(lines[i], key, value)) continue;
    for (std::size_t e = 0; e < entries.size(); ++e)
      if (!done[e] && key == entries[e].first) {
        lines[i] = key + " = " + entries[e].second;
        done[e] = true;
      }
  }
  std::vector<std::string> missing;
  for (std::size_t e = 0; e < entries.size(); ++e)
    if (!done[e]) missing.push_back(entries[e].first + " = " + entries[e].second);
  if (sectionEnd != std::string::npos) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), missing.begin(), missing.end());
  } else {
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[display]");
    lines.insert(lines.end(), missing.begin(), missing.end());
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

DisplayScale readDisplayScale(const std::string& path, std::vector<std::string>* warnings) {
  bool missing = false;
  const std::string text = fileText(path, missing);
  if (missing) {
    if (errno != ENOENT && warnings) warnings->push_back(path + ": " + std::strerror(errno));
    return {};
  }
  return displayScaleFromText(text, warnings);
}

std::string writeDisplayScale(const std::string& path, const DisplayScale& scale) {
  bool missing = false;
  const std::string current = fileText(path, missing);
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return dir + ": " + std::strerror(errno);
  }
  const std::string text = displayScaleToText(current, scale);
  AtomicFile file(path);
  if (!file.write(text.data(), text.size()) || !file.commit()) return path + ": " + file.error();
  return {};
}

}  // namespace vv
