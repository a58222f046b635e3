// The recent-files list: most recent first, no repeats, five at most, kept in
// the [recent] section of veskavue.conf.
#include "viewer/recent_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vv {
namespace {

using List = std::vector<std::string>;

TEST(RecentFiles, OrderRepeatsAndLimit) {
  struct Case {
    const char* name;
    List list;
    const char* added;
    List expected;
  } cases[] = {
      {"into an empty list", {}, "/a", {"/a"}},
      {"goes first", {"/a", "/b"}, "/c", {"/c", "/a", "/b"}},
      {"a repeat moves to the front", {"/a", "/b", "/c"}, "/c", {"/c", "/a", "/b"}},
      {"the first again changes nothing", {"/a", "/b"}, "/a", {"/a", "/b"}},
      {"the oldest drops out at six",
       {"/1", "/2", "/3", "/4", "/5"},
       "/6",
       {"/6", "/1", "/2", "/3", "/4"}},
      {"a repeat in a full list drops none",
       {"/1", "/2", "/3", "/4", "/5"},
       "/5",
       {"/5", "/1", "/2", "/3", "/4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(recentFilesWith(c.list, c.added), c.expected) << c.name;
  EXPECT_EQ(recentFilesWithout({"/a", "/b", "/c"}, "/b"), (List{"/a", "/c"}));
  EXPECT_EQ(recentFilesWithout({"/a"}, "/x"), (List{"/a"}));
}

TEST(RecentFiles, PathsMadeAbsoluteAndNormal) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"/a/./b/../c.fit", "/a/c.fit"},
      {"/a//b.fit", "/a/b.fit"},
      {"m31.fit", cwd + "/m31.fit"},
      {"./sub/../m31.fit", cwd + "/m31.fit"},
      {"/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(recentFilePath(c.path), c.expected) << c.path;
}

TEST(RecentFiles, FromAndToTheSection) {
  struct Case {
    const char* name;
    std::vector<ConfigEntry> entries;
    List expected;
  } cases[] = {
      {"by number, not by line",
       {{"file2", "/b"}, {"file1", "/a"}, {"file10", "/j"}},
       {"/a", "/b", "/j"}},
      {"other keys and empty values left out",
       {{"file", "/x"},
        {"file01", "/y"},
        {"filex", "/z"},
        {"file3", ""},
        {"size", "5"},
        {"file1", "/a"}},
       {"/a"}},
      {"repeats once", {{"file1", "/a"}, {"file2", "/a"}, {"file3", "/b"}}, {"/a", "/b"}},
      {"five at most",
       {{"file1", "/1"},
        {"file2", "/2"},
        {"file3", "/3"},
        {"file4", "/4"},
        {"file5", "/5"},
        {"file6", "/6"}},
       {"/1", "/2", "/3", "/4", "/5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(recentFilesFromEntries(c.entries), c.expected) << c.name;

  EXPECT_EQ(recentFilesToEntries({"/a", "/b c"}),
            (std::vector<ConfigEntry>{{"file1", "/a"}, {"file2", "/b c"}}));
  // A path the file cannot carry is left out; the numbers stay in a row.
  EXPECT_EQ(recentFilesToEntries({"/a\nb", "/c", "/d "}),
            (std::vector<ConfigEntry>{{"file1", "/c"}}));
}

TEST(RecentFiles, Captions) {
  EXPECT_EQ(recentFileCaption(0, "/data/m31.fit"), "&1 /data/m31.fit");
  EXPECT_EQ(recentFileCaption(4, "/R&D/a&&b.fit"), "&5 /R&&D/a&&&&b.fit");
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RecentFiles, KeptInTheConfigFile) {
  test::TempDir dir;
  const std::string d = dir.path().string();
  const std::string path =
      dir.write("veskavue.conf", "[stellarium]\nport = 10002\n\n[recent]\nfile1 = /old.fit\n");
  for (const char* f : {"1.fit", "2.fit", "3.fit", "4.fit", "5.fit"}) dir.write(f, "x");
  {
    RecentFiles recent(path);
    EXPECT_EQ(recent.files(), (List{"/old.fit"})) << "read as it stands";
    for (const std::string f : {"/1.fit", "/2.fit", "/./3.fit", "/4.fit", "/5.fit", "/2.fit"})
      EXPECT_TRUE(recent.add(d + f));
    EXPECT_EQ(recent.files(),
              (List{d + "/2.fit", d + "/5.fit", d + "/4.fit", d + "/3.fit", d + "/1.fit"}));
    // Only files that are there go on the list.
    EXPECT_TRUE(recent.add(d + "/missing.fit"));
    EXPECT_TRUE(recent.add(d));
    EXPECT_EQ(recent.files().front(), d + "/2.fit");
    EXPECT_TRUE(recent.remove(d + "/4.fit"));
  }
  EXPECT_EQ(fileText(path), "[stellarium]\nport = 10002\n\n[recent]\nfile1 = " + d +
                                "/2.fit\nfile2 = " + d + "/5.fit\nfile3 = " + d +
                                "/3.fit\nfile4 = " + d + "/1.fit\n");
  EXPECT_EQ(RecentFiles(path).files(),
            (List{d + "/2.fit", d + "/5.fit", d + "/3.fit", d + "/1.fit"}));

  EXPECT_TRUE(recentFileExists(d + "/1.fit"));
  EXPECT_FALSE(recentFileExists(d + "/missing.fit"));
  EXPECT_FALSE(recentFileExists(d));
  EXPECT_EQ(missingRecentFileText("/a.fit"),
            "/a.fit\n\rThis file is no longer there; it is taken off the list.");

  // Without a file the list lives in memory only.
  RecentFiles memory;
  EXPECT_TRUE(memory.add(d + "/1.fit"));
  EXPECT_EQ(memory.files(), (List{d + "/1.fit"}));

  // A file that cannot be written: the reason comes back, the list still
  // changes, and the file stays as it was.
  const std::string folder = (dir.path() / "folder.conf").string();
  std::filesystem::create_directory(folder);
  std::string error;
  RecentFiles blocked(folder, &error);
  EXPECT_NE(error, "");
  EXPECT_FALSE(blocked.add(d + "/1.fit"));
  EXPECT_EQ(blocked.files(), (List{d + "/1.fit"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
}  // namespace vv
