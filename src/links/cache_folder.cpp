#include "links/cache_folder.h"

#include <algorithm>
#include <filesystem>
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

}  // namespace vv
