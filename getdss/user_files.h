// The user's folders of the library and the small file helpers that its
// caches share.
#pragma once

#include <cstddef>
#include <string>

#include "fits/regular_file.h"
#include "fits/user_folder.h"

namespace getdss {

// The user's folders: vv::userFolder (fits/user_folder.h).
using vv::userFolder;
using vv::UserFolderKind;

// 64-bit FNV-1a of s as 16 lower-case hex digits.
std::string hashText(const std::string& s);

// The whole file, opened only when it is a regular file (vv::openRegularFile:
// a FIFO does not block); false when it cannot be read or holds more than
// maxBytes, with *refusal (when given) set when the file was refused.
bool readFile(const std::string& path, std::string& text, vv::FileRefusal* refusal = nullptr,
              std::size_t maxBytes = vv::kMostSettingsBytes);

// Writes text through vv::AtomicFile; false when any step fails, path then as
// it was.
bool writeAtomically(const std::string& path, const std::string& text);

}  // namespace getdss
