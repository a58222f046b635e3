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

// A name a peer gave (the file name of a URL, a message's name), UTF-8, made
// safe as the name of one file in a cache folder: '/', '\\', control
// characters and DEL become '_', blanks and dots come off both ends (no
// hidden file, no "." or ".."), at most 200 bytes are kept (whole
// characters), "image" stands for nothing left, and ".fits" is added unless
// it ends in .fits, .fit or .fts (each also with .gz) or .fz. A copy number
// above 1 goes before that ending: "m31 (2).fits".
std::string cacheFileName(const std::string& wanted, int copy = 1);

}  // namespace vv
