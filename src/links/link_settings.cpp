#include "links/link_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fits/atomic_file.h"

namespace vv {

namespace {

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto lf = text.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

// "[name]" gives name; anything else "".
std::string sectionOf(const std::string& line) {
  const std::string t = trim(line);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return trim(t.substr(1, t.size() - 2));
  return {};
}

bool keyValueOf(const std::string& line, std::string* key, std::string* value) {
  const std::string t = trim(line);
  if (t.empty() || t[0] == '#' || t[0] == ';' || t[0] == '[') return false;
  const auto eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = trim(t.substr(0, eq));
  *value = trim(t.substr(eq + 1));
  return true;
}

bool readBool(const std::string& v, bool* out) {
  if (v == "true" || v == "1" || v == "yes" || v == "on") return *out = true, true;
  if (v == "false" || v == "0" || v == "no" || v == "off") return *out = false, true;
  return false;
}

struct Entry {
  const char* section;
  const char* key;
  std::string value;
};

std::vector<Entry> entriesOf(const LinkSettings& s) {
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  return {
      {"stellarium", "enabled", b(s.stellariumEnabled)},
      {"stellarium", "address", s.stellariumAddress},
      {"stellarium", "port", std::to_string(s.stellariumPort)},
      {"samp", "enabled", b(s.sampEnabled)},
      {"samp", "send_images", b(s.sampSendImages)},
      {"kstars", "enabled", b(s.kstarsEnabled)},
  };
}

}  // namespace

std::string linkSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/veskavue/veskavue.conf";
}

LinkSettings linkSettingsFromText(const std::string& text, std::vector<std::string>* warnings) {
  LinkSettings s;
  std::string section, key, value;
  auto warn = [&](const std::string& what) {
    if (warnings) warnings->push_back("[" + section + "] " + key + ": \"" + value + "\" " + what);
  };
  for (const std::string& line : splitLines(text)) {
    if (const std::string head = sectionOf(line); !head.empty()) {
      section = head;
      continue;
    }
    if (!keyValueOf(line, &key, &value)) continue;
    bool flag = false;
    if (key == "enabled" && (section == "stellarium" || section == "samp" || section == "kstars")) {
      if (!readBool(value, &flag)) {
        warn("is not true or false");
        continue;
      }
      (section == "stellarium" ? s.stellariumEnabled
       : section == "samp"     ? s.sampEnabled
                               : s.kstarsEnabled) = flag;
    } else if (section == "samp" && key == "send_images") {
      if (!readBool(value, &flag)) {
        warn("is not true or false");
        continue;
      }
      s.sampSendImages = flag;
    } else if (section == "stellarium" && key == "address") {
      if (value.empty()) {
        warn("is not an address");
        continue;
      }
      s.stellariumAddress = value;
    } else if (section == "stellarium" && key == "port") {
      unsigned port = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535) {
        warn("is not a port");
        continue;
      }
      s.stellariumPort = static_cast<std::uint16_t>(port);
    }
  }
  return s;
}

std::string linkSettingsToText(const std::string& text, const LinkSettings& settings) {
  std::vector<std::string> lines = splitLines(text);
  std::vector<Entry> entries = entriesOf(settings);
  std::vector<bool> done(entries.size(), false);
  // Sets the keys already present; remembers where each section ends.
  std::vector<std::pair<std::string, std::size_t>> sectionEnds;
  std::string section, key, value;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const std::string head = sectionOf(lines[i]); !head.empty()) {
      section = head;
      sectionEnds.emplace_back(section, i + 1);
      continue;
    }
    if (!sectionEnds.empty() && !trim(lines[i]).empty()) sectionEnds.back().second = i + 1;
    if (!keyValueOf(lines[i], &key, &value)) continue;
    for (std::size_t e = 0; e < entries.size(); ++e)
      if (!done[e] && section == entries[e].section && key == entries[e].key) {
        lines[i] = key + " = " + entries[e].value;
        done[e] = true;
      }
  }
  // Adds the missing keys after the last line of their section (counting
  // from the end, so earlier insertion points stay valid).
  for (auto it = sectionEnds.rbegin(); it != sectionEnds.rend(); ++it) {
    std::vector<std::string> add;
    for (std::size_t e = 0; e < entries.size(); ++e)
      if (!done[e] && it->first == entries[e].section) {
        add.push_back(std::string(entries[e].key) + " = " + entries[e].value);
        done[e] = true;
      }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(it->second), add.begin(), add.end());
  }
  std::string current;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (done[e]) continue;
    if (current != entries[e].section) {
      if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back(std::string("[") + entries[e].section + "]");
      current = entries[e].section;
    }
    lines.push_back(std::string(entries[e].key) + " = " + entries[e].value);
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

LinkSettings readLinkSettings(const std::string& path, std::vector<std::string>* warnings) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno != ENOENT && warnings) warnings->push_back(path + ": " + std::strerror(errno));
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return linkSettingsFromText(text.str(), warnings);
}

std::string writeLinkSettings(const std::string& path, const LinkSettings& settings) {
  std::string current;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      current = text.str();
    }
  }
  // The folder, and $XDG_CONFIG_HOME itself, as mkdir -p would.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return dir + ": " + std::strerror(errno);
  }
  const std::string text = linkSettingsToText(current, settings);
  AtomicFile file(path);
  if (!file.write(text.data(), text.size()) || !file.commit()) return path + ": " + file.error();
  return {};
}

}  // namespace vv
