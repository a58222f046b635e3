#include "viewer/command_line.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vv {
namespace {

std::string shown(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "unset"; }
std::string shown(const std::optional<int>& v) { return v ? std::to_string(*v) : "unset"; }

TEST(CommandLine, StartModes) {
  struct Case {
    std::size_t count;
    StartMode mode;
  };
  const Case cases[] = {{0, StartMode::window}, {1, StartMode::singleFile}, {2, StartMode::window},
                        {3, StartMode::batch},  {6, StartMode::batch},      {9, StartMode::batch}};
  for (const Case& c : cases) EXPECT_EQ(startModeFor(c.count), c.mode) << c.count << " arguments";
}

TEST(CommandLine, FilesAsADesktopGivesThem) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::size_t files;  // how many are opened as files
  };
  const Case cases[] = {
      {"two absolute paths", {"/data/m31.fits", "/data/m33.fits"}, 2},
      {"five", {"/a.fit", "/b.fit", "/c.fit", "/d.fit", "/e.fit"}, 5},
      {"one path is the single-file start", {"/data/m31.fits"}, 0},
      {"RA DEC", {"12:30", "+41:16"}, 0},
      {"a batch", {"12:30", "+41:16", "/tmp/m31.fit"}, 0},
      {"a relative path among them", {"/data/m31.fits", "m33.fits"}, 0},
      {"an empty argument", {"/data/m31.fits", ""}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> files = filesToOpen(c.args);
    EXPECT_EQ(files.size(), c.files) << c.name;
    if (c.files != 0) {
      EXPECT_EQ(files, c.args) << c.name;
    }
  }
}

TEST(CommandLine, ValuesForTheWindow) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* ra;
    const char* dec;
    const char* file;
    const char* width;
    const char* height;
    const char* subsample;
    bool eightBit;
    bool minimised;
  };
  const Case cases[] = {
      {"none", {}, "unset", "unset", "unset", "unset", "unset", "unset", false, false},
      {"one argument sets nothing",
       {"/data/M31.FIT"},
       "unset",
       "unset",
       "unset",
       "unset",
       "unset",
       "unset",
       false,
       false},
      {"two fill the position",
       {"12:30", "+41:16"},
       "\"12:30\"",
       "\"+41:16\"",
       "unset",
       "unset",
       "unset",
       "unset",
       false,
       false},
      {"full batch with the 8-bit copy",
       {"12:30", "+41:16", "m31.fit8", "30", "30", "2"},
       "\"12:30\"",
       "\"+41:16\"",
       "\"m31.fit\"",
       "\"30\"",
       "\"30\"",
       "1",
       true,
       true},
      {"file name without extension",
       {"1", "2", "image8"},
       "\"1\"",
       "\"2\"",
       "\"image\"",
       "unset",
       "unset",
       "unset",
       true,
       true},
      {"plain result file clears the flag",
       {"1", "2", "m31.fit"},
       "\"1\"",
       "\"2\"",
       "\"m31.fit\"",
       "unset",
       "unset",
       "unset",
       false,
       true},
      {"only the last 8 goes",
       {"1", "2", "a88"},
       "\"1\"",
       "\"2\"",
       "\"a8\"",
       "unset",
       "unset",
       "unset",
       true,
       true},
      {"empty file name",
       {"1", "2", ""},
       "\"1\"",
       "\"2\"",
       "\"\"",
       "unset",
       "unset",
       "unset",
       false,
       true},
      {"subsample 3 is not in the list",
       {"1", "2", "f", "10", "10", "3"},
       "\"1\"",
       "\"2\"",
       "\"f\"",
       "\"10\"",
       "\"10\"",
       "unset",
       false,
       true},
      {"subsample 250 is the last item",
       {"1", "2", "f", "10", "10", "250"},
       "\"1\"",
       "\"2\"",
       "\"f\"",
       "\"10\"",
       "\"10\"",
       "9",
       false,
       true},
      {"subsample with a blank is not in the list",
       {"1", "2", "f", "1", "1", "2 "},
       "\"1\"",
       "\"2\"",
       "\"f\"",
       "\"1\"",
       "\"1\"",
       "unset",
       false,
       true},
      {"subsample 1",
       {"1", "2", "f", "1", "1", "1"},
       "\"1\"",
       "\"2\"",
       "\"f\"",
       "\"1\"",
       "\"1\"",
       "0",
       false,
       true},
      {"texts pass unchanged",
       {" 2: 32", "+89: 16 ", "x8", " 20"},
       "\" 2: 32\"",
       "\"+89: 16 \"",
       "\"x\"",
       "\" 20\"",
       "unset",
       "unset",
       true,
       true},
      {"arguments beyond six are ignored",
       {"1", "2", "f", "1", "1", "4", "extra"},
       "\"1\"",
       "\"2\"",
       "\"f\"",
       "\"1\"",
       "\"1\"",
       "2",
       false,
       true},
  };
  for (const Case& c : cases) {
    const CommandLineValues v = readCommandLine(c.args);
    EXPECT_EQ(shown(v.ra), c.ra) << c.name;
    EXPECT_EQ(shown(v.dec), c.dec) << c.name;
    EXPECT_EQ(shown(v.resultFile), c.file) << c.name;
    EXPECT_EQ(shown(v.width), c.width) << c.name;
    EXPECT_EQ(shown(v.height), c.height) << c.name;
    EXPECT_EQ(shown(v.subsampleIndex), c.subsample) << c.name;
    EXPECT_EQ(v.eightBit, c.eightBit) << c.name;
    EXPECT_EQ(v.minimised, c.minimised) << c.name;
  }
}

}  // namespace
}  // namespace vv
