#include "viewer/recent_files.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>

namespace vv {

std::string recentFilePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) p = path;
  std::string normal = p.lexically_normal().string();
  // "/a/b/" and "/a/b" name the same; the root stays "/".
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::vector<std::string> recentFilesWith(const std::vector<std::string>& list,
                                         const std::string& path) {
  std::vector<std::string> out{path};
  for (const std::string& p : list)
    if (p != path && out.size() < kRecentFilesLimit) out.push_back(p);
  return out;
}

std::vector<std::string> recentFilesWithout(const std::vector<std::string>& list,
                                            const std::string& path) {
  std::vector<std::string> out;
  std::copy_if(list.begin(), list.end(), std::back_inserter(out),
               [&](const std::string& p) { return p != path; });
  return out;
}

std::vector<std::string> recentFilesFromEntries(const std::vector<ConfigEntry>& entries) {
  std::map<unsigned, std::string> numbered;
  for (const ConfigEntry& e : entries) {
    if (e.key.size() <= 4 || e.key.compare(0, 4, "file") != 0 || e.value.empty()) continue;
    unsigned n = 0;
    const char* first = e.key.data() + 4;
    const char* last = e.key.data() + e.key.size();
    const auto [end, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || end != last || *first == '0') continue;
    numbered.emplace(n, e.value);  // the first of a repeated key counts
  }
  std::vector<std::string> list;
  for (const auto& [n, path] : numbered)
    if (list.size() < kRecentFilesLimit && std::find(list.begin(), list.end(), path) == list.end())
      list.push_back(path);
  return list;
}

std::vector<ConfigEntry> recentFilesToEntries(const std::vector<std::string>& list) {
  std::vector<ConfigEntry> entries;
  for (const std::string& path : list)
    if (!path.empty() && storableConfigValue(path))
      entries.push_back({"file" + std::to_string(entries.size() + 1), path});
  return entries;
}

std::string recentFileCaption(std::size_t index, const std::string& path) {
  std::string caption = "&" + std::to_string(index + 1) + " ";
  for (const char c : path) {
    caption += c;
    if (c == '&') caption += '&';
  }
  return caption;
}

RecentFiles::RecentFiles(std::string configPath, std::string* error)
    : configPath_(std::move(configPath)) {
  if (!configPath_.empty())
    files_ = recentFilesFromEntries(readConfigSection(configPath_, kRecentFilesSection, error));
}

bool recentFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string missingRecentFileText(const std::string& path) {
  return path + "\n\rThis file is no longer there; it is taken off the list.";
}

Result RecentFiles::add(const std::string& path) {
  if (!recentFileExists(path)) return {};
  files_ = recentFilesWith(files_, recentFilePath(path));
  return save();
}

Result RecentFiles::remove(const std::string& path) {
  files_ = recentFilesWithout(files_, path);
  return save();
}

Result RecentFiles::save() const {
  if (configPath_.empty()) return {};
  return writeConfigSection(configPath_, kRecentFilesSection, recentFilesToEntries(files_));
}

}  // namespace vv
