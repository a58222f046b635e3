// The user's folders from the environment, as the XDG rules place them; no
// folder at all (never one at the root) when nothing names an absolute path.
#include "fits/user_folder.h"

#include <stdlib.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vv {
namespace {

// Sets or clears the variable for the test's life, then puts it back.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvironmentVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserFolder, FromTheXdgVariablesThenHome) {
  struct Case {
    const char* name;
    const char *xdgConfig, *xdgCache, *home;
    const char *config, *cache;
  } cases[] = {
      {"XDG variables", "/cfg", "/cch", "/home/u", "/cfg/veskavue", "/cch/veskavue"},
      {"relative XDG variables: HOME", "cfg", "cch", "/home/u", "/home/u/.config/veskavue",
       "/home/u/.cache/veskavue"},
      {"HOME alone", nullptr, nullptr, "/home/u", "/home/u/.config/veskavue",
       "/home/u/.cache/veskavue"},
      {"neither", nullptr, nullptr, nullptr, "", ""},
      {"a relative HOME", nullptr, nullptr, "home", "", ""},
      {"an empty HOME", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    const EnvironmentVariable config("XDG_CONFIG_HOME", c.xdgConfig),
        cache("XDG_CACHE_HOME", c.xdgCache), home("HOME", c.home);
    EXPECT_EQ(userFolder(UserFolderKind::config), c.config) << c.name;
    EXPECT_EQ(userFolder(UserFolderKind::cache), c.cache) << c.name;
  }
}

}  // namespace
}  // namespace vv
