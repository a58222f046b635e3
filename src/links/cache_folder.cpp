#include "links/cache_folder.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

namespace vv {

namespace fs = std::filesystem;

namespace {

struct Entry {
  fs::path path;
  std::uint64_t size;
  fs::file_time_type modified;
};

std::vector<Entry> regularFiles(const std::string& dir) {
  std::vector<Entry> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    const fs::file_status status = it->symlink_status(e);
    if (e || !fs::is_regular_file(status)) continue;
    const std::uint64_t size = it->file_size(e);
    if (e) continue;
    const fs::file_time_type modified = it->last_write_time(e);
    if (e) continue;
    files.push_back({it->path(), size, modified});
  }
  return files;
}

}  // namespace

std::uint64_t cacheFolderBytes(const std::string& dir) {
  std::uint64_t total = 0;
  for (const Entry& e : regularFiles(dir)) total += e.size;
  return total;
}

void pruneCacheFolder(const std::string& dir, std::uint64_t maxBytes, std::int64_t maxAgeSeconds,
                      const std::string& keep) {
  std::vector<Entry> files = regularFiles(dir);
  std::sort(files.begin(), files.end(),
            [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
  const fs::file_time_type oldest =
      fs::file_time_type::clock::now() - std::chrono::seconds(maxAgeSeconds);
  std::uint64_t total = 0;
  for (const Entry& e : files) total += e.size;
  std::error_code ec;
  const fs::path kept = keep.empty() ? fs::path() : fs::path(keep).lexically_normal();
  for (const Entry& e : files) {
    if (!kept.empty() && e.path.lexically_normal() == kept) continue;
    if (e.modified >= oldest && total <= maxBytes) continue;
    if (fs::remove(e.path, ec)) total -= e.size;
  }
}

namespace {

bool endsWithNoCase(const std::string& s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = s[s.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

void trimBlanksAndDots(std::string& s) {
  auto loose = [](char c) { return c == ' ' || c == '.'; };
  std::size_t start = 0, end = s.size();
  while (start < end && loose(s[start])) ++start;
  while (end > start && loose(s[end - 1])) --end;
  s = s.substr(start, end - start);
}

}  // namespace

std::string cacheFileName(const std::string& wanted, int copy) {
  constexpr std::size_t kMaxBytes = 200;
  std::string name;
  for (const char c : wanted) {
    const auto u = static_cast<unsigned char>(c);
    name += (u < 0x20 || u == 0x7f || c == '/' || c == '\\') ? '_' : c;
  }
  trimBlanksAndDots(name);
  if (name.size() > kMaxBytes) {
    std::size_t cut = kMaxBytes;
    // Not inside a character: back to the start of the one at the cut.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
    name.resize(cut);
    trimBlanksAndDots(name);
  }
  if (name.empty()) name = "image";
  std::string ending = ".fits";
  for (const char* end : {".fits", ".fit", ".fts", ".fits.gz", ".fit.gz", ".fts.gz", ".fz"})
    if (endsWithNoCase(name, end)) {
      ending = name.substr(name.size() - std::string_view(end).size());
      name.resize(name.size() - ending.size());
      break;
    }
  if (copy > 1) name += " (" + std::to_string(copy) + ")";
  return name + ending;
}

}  // namespace vv
