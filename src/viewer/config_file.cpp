#include "viewer/config_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/ascii_text.h"
#include "fits/atomic_file.h"
#include "fits/file_lock.h"
#include "fits/regular_file.h"
#include "fits/user_folder.h"

namespace vv {

namespace {

std::string trim(std::string_view s) { return std::string(trimmed(s, kLineBlanks)); }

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

}  // namespace

std::optional<std::string> readConfigText(const std::string& path, std::string* error) {
  std::string text;
  FileRefusal refusal;
  if (readRegularFile(path, kMostSettingsBytes, &text, nullptr, &refusal)) return text;
  if (!refusal.notRegular && refusal.error == ENOENT) return std::string();
  if (error)
    *error = refusal.notRegular   ? path + ": Not a regular file"
             : refusal.error != 0 ? path + ": " + std::strerror(refusal.error)
                                  : path + ": cannot be read";
  return std::nullopt;
}

std::string configFilePath() {
  const std::string folder = userFolder(UserFolderKind::config);
  return folder.empty() ? std::string() : folder + "/veskavue.conf";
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

std::string withConfigValues(const std::string& text, const std::string& name,
                             const std::vector<ConfigEntry>& entries) {
  std::vector<std::string> lines = splitLines(text);
  std::vector<bool> done(entries.size(), false);
  bool inside = false;
  std::optional<std::size_t> lastEnd;  // after the last line of the last head of name
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto head = headOf(lines[i])) {
      inside = *head == name;
      if (inside) lastEnd = i + 1;
      continue;
    }
    if (!inside) continue;
    if (!trim(lines[i]).empty()) lastEnd = i + 1;
    const std::optional<ConfigEntry> entry = entryOf(lines[i]);
    if (!entry) continue;
    for (std::size_t e = 0; e < entries.size(); ++e)
      if (!done[e] && entry->key == entries[e].key) {
        lines[i] = entries[e].key + " = " + entries[e].value;
        done[e] = true;
      }
  }
  std::vector<std::string> missing;
  for (std::size_t e = 0; e < entries.size(); ++e)
    if (!done[e]) missing.push_back(entries[e].key + " = " + entries[e].value);
  if (lastEnd) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*lastEnd), missing.begin(),
                 missing.end());
  } else if (!missing.empty()) {
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + name + "]");
    lines.insert(lines.end(), missing.begin(), missing.end());
  }
  std::string result;
  for (const std::string& l : lines) result += l + "\n";
  return result;
}

bool storableConfigValue(const std::string& value) {
  for (const char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return value.empty() || (value.front() != ' ' && value.back() != ' ');
}

std::vector<ConfigEntry> readConfigSection(const std::string& path, const std::string& name,
                                           std::string* error) {
  const std::optional<std::string> text = readConfigText(path, error);
  return text ? configSection(*text, name) : std::vector<ConfigEntry>{};
}

std::vector<ConfigEntry> readConfigSectionWarning(const std::string& path, const std::string& name,
                                                  std::vector<std::string>* warnings) {
  std::string error;
  std::vector<ConfigEntry> entries = readConfigSection(path, name, &error);
  if (!error.empty() && warnings) warnings->push_back(error);
  return entries;
}

Result writeConfigSection(const std::string& path, const std::string& name,
                          const std::vector<ConfigEntry>& entries) {
  return writeConfigText(
      path, [&](const std::string& current) { return withConfigSection(current, name, entries); });
}

Result writeConfigText(const std::string& path,
                       const std::function<std::string(const std::string&)>& edit) {
  if (path.empty()) return Result::failed(ENOENT, kNoUserFolder);
  // The folder, and $XDG_CONFIG_HOME itself, as mkdir -p would.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return Result::failed(errno, dir + ": " + std::strerror(errno));
  }
  // Read, changed and renamed over under the lock: another program writing
  // its own section meanwhile would otherwise lose it, or this one.
  const FileLock lock(path);
  if (!lock.held()) return Result::failed(EIO, lock.error());
  std::string error;
  // A file that exists but cannot be read is not replaced: the other
  // sections in it would be lost.
  const std::optional<std::string> current = readConfigText(path, &error);
  if (!current) return Result::failed(EIO, error);
  const std::string text = edit(*current);
  AtomicFile file(path);
  if (!file.write(text.data(), text.size()) || !file.commit())
    return Result::failed(EIO, path + ": " + file.error());
  return Result::done();
}

}  // namespace vv
