// The user's folders of the library and the small file helpers that its
// caches share.
#pragma once

#include <cstddef>
#include <string>

#include "fits/regular_file.h"

namespace getdss {

enum class UserFolder {
  Cache,   // $XDG_CACHE_HOME/veskavue, else $HOME/.cache/veskavue
  Config,  // $XDG_CONFIG_HOME/veskavue, else $HOME/.config/veskavue
};

// The folder (no '/' at the end); a relative XDG variable is ignored as the
// XDG rules say. Empty when neither variable gives an absolute path.
std::string userFolder(UserFolder which);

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
