// The user's folders of the library and the small file helpers that its
// caches share.
#pragma once

#include <string>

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

// The whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& text);

// Writes text through vv::AtomicFile; false when any step fails, path then as
// it was.
bool writeAtomically(const std::string& path, const std::string& text);

}  // namespace getdss
