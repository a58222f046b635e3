// veskavue.conf: each part of the program reads and replaces its own section,
// and every other line of the file survives.
#include "viewer/config_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fits/user_folder.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr const char* kOthers =
    "# the links\n"
    "[stellarium]\n"
    "enabled = true\n"
    "port = 10001\n"
    "\n"
    "[recent]\n"
    "file1 = /old/a.fit\n"
    "; a note of the user's\n"
    "file2 = /old/b.fit\n"
    "\n"
    "[scale]\n"
    "limits = zscale\n";

TEST(ConfigFile, ReadsOneSection) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<ConfigEntry> recent;
  } cases[] = {
      {"among others", kOthers, {{"file1", "/old/a.fit"}, {"file2", "/old/b.fit"}}},
      {"blanks, tabs and CR around keys and values",
       "[recent]\r\n  file1\t=  /a b.fit \r\n",
       {{"file1", "/a b.fit"}}},
      {"a value holding '='", "[recent]\nfile1 = /x=y.fit\n", {{"file1", "/x=y.fit"}}},
      {"a head standing twice",
       "[recent]\na = 1\n[x]\nb = 2\n[recent]\nc = 3\n",
       {{"a", "1"}, {"c", "3"}}},
      {"lines without '=' left out", "[recent]\njunk\n# c = 1\nd = 4", {{"d", "4"}}},
      {"names compared exactly", "[Recent]\na = 1\n[ recent ]\nb = 2\n", {{"b", "2"}}},
      {"no such section", "[x]\na = 1\n", {}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(configSection(c.text, "recent"), c.recent) << c.name;
}

TEST(ConfigFile, ReplacesOneSectionKeepingTheRest) {
  const std::vector<ConfigEntry> mine = {{"file1", "/new/c.fit"}};
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"in place, between others", kOthers,
       "# the links\n[stellarium]\nenabled = true\nport = 10001\n\n"
       "[recent]\nfile1 = /new/c.fit\n\n[scale]\nlimits = zscale\n"},
      {"added at the end", "[stellarium]\nport = 1",
       "[stellarium]\nport = 1\n\n[recent]\nfile1 = /new/c.fit\n"},
      {"into an empty file", "", "[recent]\nfile1 = /new/c.fit\n"},
      {"a second head of it goes", "[recent]\na = 1\n[x]\nb = 2\n\n[recent]\nc = 3\n",
       "[recent]\nfile1 = /new/c.fit\n\n[x]\nb = 2\n\n"},
  };
  for (const Case& c : cases) {
    const std::string out = withConfigSection(c.text, "recent", mine);
    EXPECT_EQ(out, c.expected) << c.name;
    EXPECT_EQ(configSection(out, "recent"), mine) << c.name;
    for (const char* other : {"stellarium", "scale", "x"})
      EXPECT_EQ(configSection(out, other), configSection(c.text, other)) << c.name << " " << other;
  }
  EXPECT_EQ(withConfigSection(kOthers, "recent", {}).find("file1"), std::string::npos);
}

// Setting some keys of a section keeps the rest of it: other keys, comments
// and blank lines.
TEST(ConfigFile, SetsValuesInPlace) {
  const std::vector<ConfigEntry> mine = {{"file2", "/new/d.fit"}, {"count", "2"}};
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"in place, a missing key after the section's last line", kOthers,
       "# the links\n[stellarium]\nenabled = true\nport = 10001\n\n"
       "[recent]\nfile1 = /old/a.fit\n; a note of the user's\nfile2 = /new/d.fit\ncount = 2\n\n"
       "[scale]\nlimits = zscale\n"},
      {"a missing section at the end", "[stellarium]\nport = 1",
       "[stellarium]\nport = 1\n\n[recent]\nfile2 = /new/d.fit\ncount = 2\n"},
      {"only the first line of a key; missing keys under the last head",
       "[recent]\ncount=9\ncount = 8\n[x]\nb = 2\n[recent]\n# end\n\n[y]\n",
       "[recent]\ncount = 2\ncount = 8\n[x]\nb = 2\n[recent]\n# end\nfile2 = /new/d.fit\n\n[y]\n"},
  };
  for (const Case& c : cases) {
    const std::string out = withConfigValues(c.text, "recent", mine);
    EXPECT_EQ(out, c.expected) << c.name;
    EXPECT_EQ(withConfigValues(out, "recent", mine), out) << c.name;
  }
}

TEST(ConfigFile, StorableValues) {
  struct Case {
    const char* value;
    bool storable;
  } cases[] = {
      {"/data/m31.fit", true}, {"/a b/c.fit", true}, {"", true},
      {" /lead", false},       {"/trail ", false},   {"/a\nb", false},
      {"/a\rb", false},        {"/a\tb", false},     {"/\xc3\xa9t\xc3\xa9.fit", true},
  };
  for (const Case& c : cases) EXPECT_EQ(storableConfigValue(c.value), c.storable) << c.value;
}

TEST(ConfigFile, PathFromTheEnvironment) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = xdg ? xdg : "";
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(configFilePath(), "/cfg/veskavue/veskavue.conf");
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(configFilePath(), "/home/someone/.config/veskavue/veskavue.conf");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(configFilePath(), "/home/someone/.config/veskavue/veskavue.conf");
  if (xdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (home) ::setenv("HOME", savedHome.c_str(), 1);
}

// Without HOME and XDG_CONFIG_HOME there is no settings file (not one under
// "/.config" at the root): it reads as empty and every write is refused.
TEST(ConfigFile, NoFolderWithoutHomeOrXdgConfigHome) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = xdg ? xdg : "";
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  const std::string path = configFilePath();
  if (xdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (home) ::setenv("HOME", savedHome.c_str(), 1);
  EXPECT_EQ(path, "");
  EXPECT_TRUE(readConfigSection(path, "recent").empty());
  EXPECT_EQ(writeConfigSection(path, "recent", {{"file1", "/a.fit"}}).message, kNoUserFolder);
}

TEST(ConfigFile, WritesTheFileAtomicallyAndKeepsOthers) {
  test::TempDir dir;
  const std::string path = (dir.path() / "cfg" / "veskavue" / "veskavue.conf").string();
  std::string error = "untouched";
  EXPECT_TRUE(readConfigSection(path, "recent", &error).empty()) << "a missing file reads as empty";
  EXPECT_EQ(error, "untouched");

  // Folders made as needed.
  EXPECT_TRUE(writeConfigSection(path, "recent", {{"file1", "/a.fit"}}));
  EXPECT_EQ(fileText(path), "[recent]\nfile1 = /a.fit\n");

  std::ofstream(path, std::ios::binary | std::ios::trunc) << kOthers;
  EXPECT_TRUE(writeConfigSection(path, "recent", {{"file1", "/b.fit"}}));
  EXPECT_EQ(fileText(path), withConfigSection(kOthers, "recent", {{"file1", "/b.fit"}}));
  EXPECT_EQ(readConfigSection(path, "stellarium"),
            (std::vector<ConfigEntry>{{"enabled", "true"}, {"port", "10001"}}));
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "cfg" / "veskavue"))
    EXPECT_EQ(e.path().filename(), "veskavue.conf") << "no temporary file left";
}

TEST(ConfigFile, FailuresLeaveTheFileAlone) {
  // A folder in place of the file stands for one that cannot be read or
  // replaced (permission bits would not stop root).
  test::TempDir dir;
  const std::string folder = (dir.path() / "veskavue.conf").string();
  std::filesystem::create_directory(folder);
  std::string error;
  EXPECT_TRUE(readConfigSection(folder, "recent", &error).empty());
  EXPECT_NE(error, "");
  EXPECT_FALSE(writeConfigSection(folder, "recent", {{"file1", "/a.fit"}}));
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // A folder that cannot be made: a file stands where it should be.
  const std::string blocked = dir.write("plain", "x");
  const std::string below = blocked + "/veskavue/veskavue.conf";
  EXPECT_FALSE(writeConfigSection(below, "recent", {{"file1", "/a.fit"}}));
  EXPECT_EQ(fileText(blocked), "x");
}

}  // namespace
}  // namespace vv
