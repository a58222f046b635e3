// The cache of online answers: $XDG_CACHE_HOME/veskavue/surveys/, one file
// per URL, bounded in size, least recently used first out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace getdss {

inline constexpr std::uint64_t kDefaultSurveyCacheBytes = std::uint64_t{1} << 30;

class SurveyCache {
 public:
  // The cache in folder (created on the first store); an empty folder makes a
  // cache that keeps nothing.
  SurveyCache(std::string folder, std::uint64_t maxBytes);

  // userFolder(cache) + "/surveys", kDefaultSurveyCacheBytes.
  static SurveyCache user();

  // The answer kept for url, marked as just used; nullopt when there is none.
  // An entry is <hash>.answer holding the answer, beside <hash>.url holding
  // the URL it answers; an entry whose URL differs is none.
  std::optional<std::string> lookup(const std::string& url) const;

  // Keeps an answer (checked by the caller) for url, each file written
  // atomically, then removes the least recently used entries until the whole
  // cache is at most maxBytes (the new entry stays even if it alone is more).
  // False when it cannot be written; nothing half-written is left.
  bool store(const std::string& url, const std::string& answer) const;

  // Removes entries, oldest use first, until the cache holds at most maxBytes.
  void trim(const std::string& keep = {}) const;

  const std::string& folder() const { return folder_; }

 private:
  std::string entryPath(const std::string& url, const char* suffix) const;
  std::string folder_;
  std::uint64_t maxBytes_;
};

}  // namespace getdss
