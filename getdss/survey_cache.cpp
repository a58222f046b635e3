#include "survey_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "fits/file_lock.h"
#include "survey_fetch.h"
#include "user_files.h"

namespace getdss {
namespace fs = std::filesystem;

SurveyCache::SurveyCache(std::string folder, std::uint64_t maxBytes)
    : folder_(std::move(folder)), maxBytes_(maxBytes) {}

SurveyCache SurveyCache::user() {
  const std::string base = userFolder(UserFolderKind::cache);
  return SurveyCache(base.empty() ? std::string() : base + "/surveys", kDefaultSurveyCacheBytes);
}

std::string SurveyCache::entryPath(const std::string& url, const char* suffix) const {
  return folder_ + "/" + hashText(url) + suffix;
}

std::optional<std::string> SurveyCache::lookup(const std::string& url) const {
  if (folder_.empty()) return std::nullopt;
  std::string keptUrl, answer;
  const std::string answerPath = entryPath(url, ".answer");
  if (!readFile(entryPath(url, ".url"), keptUrl) || keptUrl != url ||
      !readFile(answerPath, answer, nullptr, kMaxAnswerBytes))
    return std::nullopt;
  ::utimensat(AT_FDCWD, answerPath.c_str(), nullptr, 0);  // the time of last use
  return answer;
}

bool SurveyCache::store(const std::string& url, const std::string& answer) const {
  if (folder_.empty()) return false;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return false;
  // One process at a time stores and trims (the folder's lock).
  const vv::FileLock lock(folder_ + "/");
  if (!lock.held()) return false;
  // The answer first: an answer without its URL file is never served, and the
  // next trim removes it.
  if (!writeAtomically(entryPath(url, ".answer"), answer) ||
      !writeAtomically(entryPath(url, ".url"), url)) {
    fs::remove(entryPath(url, ".answer"), ec);
    return false;
  }
  trim(hashText(url));
  return true;
}

void SurveyCache::trim(const std::string& keep) const {
  if (folder_.empty()) return;
  struct Entry {
    std::string stem;
    fs::file_time_type used;
    std::uintmax_t bytes = 0;
  };
  std::vector<Entry> entries;
  std::uintmax_t total = 0;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(folder_, ec)) {
    const fs::path& p = f.path();
    if (p.extension() != ".answer") continue;
    Entry e{p.stem().string(), f.last_write_time(ec), f.file_size(ec)};
    if (ec) continue;
    if (!fs::exists(fs::path(folder_) / (e.stem + ".url"))) e.used = fs::file_time_type::min();
    total += e.bytes;
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.used < b.used; });
  for (const Entry& e : entries) {
    if (total <= maxBytes_) break;
    if (e.stem == keep) continue;
    fs::remove(fs::path(folder_) / (e.stem + ".answer"), ec);
    fs::remove(fs::path(folder_) / (e.stem + ".url"), ec);
    total -= e.bytes;
  }
}

}  // namespace getdss
