// Which file a request shows, which format a picture is saved in, and when two
// names are one file.
#include "viewer/result_file.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace vv {
namespace {

namespace fs = std::filesystem;

TEST(ResultFile, ShownFile) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"real1.fit", "/view/real1.fit"},
      {"/tmp/x.fit", "/tmp/x.fit"},
      {"sub/x.fit", "sub/x.fit"},
      {" a.fit", "/view/ a.fit"},
      {"", "/view/"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownFitsFile(c.text, "/view/"), c.shown) << c.text;
}

TEST(ResultFile, PngByName) {
  struct Case {
    const char* path;
    bool png;
  } cases[] = {
      {"m31.png", true},      {"/a/m31.PNG", true}, {"m31.pNg", true},
      {".png", true},         {"m31.bmp", false},   {"png", false},
      {"m31.png.bmp", false}, {"m31png", false},    {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(writesPng(c.path), c.png) << c.path;
}

TEST(ResultFile, SameFile) {
  const fs::path dir = fs::temp_directory_path() / ("vv-same-file-" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  const std::string file = (dir / "m31.fit").string();
  std::ofstream(file) << "x";
  std::ofstream(dir / "other.fit") << "x";
  fs::create_symlink(file, dir / "link.fit");
  fs::create_hard_link(file, dir / "hard.fit");
  struct Case {
    const char* name;
    std::string a, b;
    bool same;
  } cases[] = {
      {"the same text, even of no file", "/none/x.fit", "/none/x.fit", true},
      {"another spelling", file, (dir / "sub" / ".." / "m31.fit").string(), true},
      {"a link to it", (dir / "link.fit").string(), file, true},
      {"a hard link to it", (dir / "hard.fit").string(), file, true},
      {"another file with the same bytes", (dir / "other.fit").string(), file, false},
      {"one of them missing", file, (dir / "m31.fit8").string(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameFile(c.a, c.b), c.same) << c.name;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vv
