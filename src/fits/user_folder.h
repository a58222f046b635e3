// The user's folders of the program: its settings and its caches, as the XDG
// base directory rules place them. One resolver for the viewer, the links and
// the extraction library.
#pragma once

#include <string>

namespace vv {

enum class UserFolderKind {
  config,  // $XDG_CONFIG_HOME/veskavue, else $HOME/.config/veskavue
  cache,   // $XDG_CACHE_HOME/veskavue, else $HOME/.cache/veskavue
};

// The folder, without '/' at the end. A relative XDG variable is ignored, as
// the rules say, and so is a relative HOME. Empty when neither gives an
// absolute path: nothing is then read or written there (kNoUserFolder says
// why), never a folder at the root of the file system.
std::string userFolder(UserFolderKind kind);

inline constexpr const char* kNoUserFolder =
    "no folder for the settings and caches: neither XDG_CONFIG_HOME/XDG_CACHE_HOME nor HOME is "
    "an absolute path";

}  // namespace vv
