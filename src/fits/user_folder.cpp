#include "fits/user_folder.h"

#include <cstdlib>

namespace vv {

std::string userFolder(UserFolderKind kind) {
  const bool cache = kind == UserFolderKind::cache;
  const char* xdg = std::getenv(cache ? "XDG_CACHE_HOME" : "XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/veskavue";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/')
    return std::string(home) + (cache ? "/.cache" : "/.config") + "/veskavue";
  return {};
}

}  // namespace vv
