// The recent-files list of the File menu: the last FITS files opened for
// display, most recent first, kept in veskavue.conf under [recent] as
//   file1 = /data/dss/m31.fit
//   file2 = ...
// No Qt.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fits/result.h"
#include "viewer/config_file.h"

namespace vv {

inline constexpr std::size_t kRecentFilesLimit = 5;
inline constexpr const char* kRecentFilesSection = "recent";

// path made absolute (against the current folder) and lexically normal
// ("/a/./b/../c.fit" -> "/a/c.fit"), so two spellings make one entry.
std::string recentFilePath(const std::string& path);

// list with path first: an earlier entry of it removed, the list cut to
// kRecentFilesLimit.
std::vector<std::string> recentFilesWith(const std::vector<std::string>& list,
                                         const std::string& path);
// list without path.
std::vector<std::string> recentFilesWithout(const std::vector<std::string>& list,
                                            const std::string& path);

// The list that [recent] holds: the values of file1, file2, ... in the order
// of their numbers (other keys, empty values and repeats left out), at most
// kRecentFilesLimit.
std::vector<std::string> recentFilesFromEntries(const std::vector<ConfigEntry>& entries);
// The [recent] lines of list: file1 for its first entry and so on. A path that
// the file cannot carry (storableConfigValue) is left out.
std::vector<ConfigEntry> recentFilesToEntries(const std::vector<std::string>& list);

// The menu caption of entry index (0-based): "&1 " and the path, each "&" of
// the path doubled so that it shows as itself.
std::string recentFileCaption(std::size_t index, const std::string& path);

// Whether a recent entry can still be opened: path names a regular file.
bool recentFileExists(const std::string& path);

// The message for a recent entry whose file is gone ("\n\r" breaks the line,
// as in the message boxes).
std::string missingRecentFileText(const std::string& path);
inline constexpr const char* kRecentFilesCaption = "Recent files";

// The list and the file it is kept in. An empty path keeps the list in
// memory only.
class RecentFiles {
 public:
  // Reads the list from the file at configPath; a failure to read it is
  // described in *error and leaves the list empty.
  explicit RecentFiles(std::string configPath = {}, std::string* error = nullptr);

  const std::vector<std::string>& files() const { return files_; }
  // Puts path (as recentFilePath makes it) first and writes the list;
  // a failed result says why the file could not be written (the list in memory is
  // changed all the same). A path that names no regular file changes nothing.
  Result add(const std::string& path);
  // Takes path out and writes the list, as add does.
  Result remove(const std::string& path);

 private:
  Result save() const;
  std::string configPath_;
  std::vector<std::string> files_;
};

}  // namespace vv
