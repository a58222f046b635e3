#include "viewer/config_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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

// "[name]" gives name; any other line nullopt.
std::optional<std::string> headOf(const std::string& line) {
  const std::string t = trim(line);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return trim(t.substr(1, t.size() - 2));
  return std::nullopt;
}

std::optional<ConfigEntry> entryOf(const std::string& line) {
  const std::string t = trim(line);
  if (t.empty() || t[0] == '#' || t[0] == ';') return std::nullopt;
  const auto eq = t.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return ConfigEntry{trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

// The file's text; "" for a missing file; nullopt (with *error) when it
// exists but cannot be read.
std::optional<std::string> fileText(const std::string& path, std::string* error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    if (error) *error = path + ": Not a regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return std::string();
    if (error) *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    if (error) *error = path + ": cannot be read";
    return std::nullopt;
  }
  return text.str();
}

}  // namespace

std::string configFilePath() {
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

std::vector<ConfigEntry> configSection(const std::string& text, const std::string& name) {
  std::vector<ConfigEntry> entries;
  bool inside = false;
  for (const std::string& line : splitLines(text)) {
    if (const auto head = headOf(line)) {
      inside = *head == name;
      continue;
    }
    if (!inside) continue;
    if (auto entry = entryOf(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string withConfigSection(const std::string& text, const std::string& name,
                              const std::vector<ConfigEntry>& entries) {
  std::vector<std::string> body;
  for (const ConfigEntry& e : entries) body.push_back(e.key + " = " + e.value);

  std::vector<std::string> out;
  bool inside = false, written = false;
  for (const std::string& line : splitLines(text)) {
    if (const auto head = headOf(line)) {
      const bool ours = *head == name;
      if (inside && !ours && !out.empty() && !trim(out.back()).empty()) out.emplace_back();
      inside = ours;
      if (ours && !written) {
        out.push_back(line);
        out.insert(out.end(), body.begin(), body.end());
        written = true;
      }
      if (!ours) out.push_back(line);
      continue;
    }
    if (!inside) out.push_back(line);
  }
  if (!written) {
    if (!out.empty() && !trim(out.back()).empty()) out.emplace_back();
    out.push_back("[" + name + "]");
    out.insert(out.end(), body.begin(), body.end());
  }
  std::string result;
  for (const std::string& l : out) result += l + "\n";
  return result;
}

bool storableConfigValue(const std::string& value) {
  for (const char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return value.empty() || (value.front() != ' ' && value.back() != ' ');
}

std::vector<ConfigEntry> readConfigSection(const std::string& path, const std::string& name,
                                           std::string* error) {
  const std::optional<std::string> text = fileText(path, error);
  return text ? configSection(*text, name) : std::vector<ConfigEntry>{};
}

std::string writeConfigSection(const std::string& path, const std::string& name,
                               const std::vector<ConfigEntry>& entries) {
  std::string error;
  // A file that exists but cannot be read is not replaced: the other
  // sections in it would be lost.
  const std::optional<std::string> current = fileText(path, &error);
  if (!current) return error;
  // The folder, and $XDG_CONFIG_HOME itself, as mkdir -p would.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return dir + ": " + std::strerror(errno);
  }
  const std::string text = withConfigSection(*current, name, entries);
  AtomicFile file(path);
  if (!file.write(text.data(), text.size()) || !file.commit()) return path + ": " + file.error();
  return {};
}

}  // namespace vv
