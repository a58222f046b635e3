// A folder of files kept for a while (SAMP downloads, images sent by SAMP):
// its size and the age of its files are bounded by pruning. Only regular
// files directly in the folder are counted and removed; links, folders and
// everything else stay. No Qt.
#pragma once

#include <cstdint>
#include <string>

namespace vv {

// Removes the files of dir last modified more than maxAgeSeconds ago, then
// the oldest ones until the rest take at most maxBytes. The file named keep
// (a full path; "" for none) is never removed. Errors (a missing folder, a
// file removed meanwhile) are ignored.
void pruneCacheFolder(const std::string& dir, std::uint64_t maxBytes, std::int64_t maxAgeSeconds,
                      const std::string& keep = {});

// The total size of the regular files directly in dir.
std::uint64_t cacheFolderBytes(const std::string& dir);

}  // namespace vv
