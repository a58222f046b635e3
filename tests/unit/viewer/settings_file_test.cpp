#include "viewer/settings_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vv {
namespace {

class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "vvcfgXXXXXX";
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path_.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          names.push_back(e->d_name);
      ::closedir(d);
    }
    return names;
  }

 private:
  std::string path_;
};

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The state of the controls before a file is read: the window's layout values
// with both optional flags ticked.
Settings layoutState() {
  Settings s;
  s.ra = "02: 32";
  s.dec = "+89: 16";
  s.width = "20";
  s.height = "20";
  s.subsampleIndex = 0;
  s.dataDir = "survey/";
  s.resultFile = "real1.fit";
  s.sourceIndex = -1;
  s.mainLeft = 470;
  s.mainTop = 357;
  s.imageLeft = 30;
  s.imageTop = 30;
  s.northArrow = s.showPicture = s.dssPolynom = s.promptCd = s.autoAdjust = s.useDatamin = true;
  return s;
}

// Twenty lines that differ from layoutState() everywhere.
std::vector<std::string> fullFile() {
  return {"5.0",       "12:30",   "+41:16", "30",    "40",    "3",    " hicomp ",
          "/data/dss", "m31.fit", "1",      "-12",   "+25",   "640",  "-480",
          "false",     "false",   "false",  "false", "false", "false"};
}

TEST(SettingsFile, RoundTripRestoresAllTwentyValues) {
  TempDir dir;
  Settings saved;
  saved.ra = " 2: 32.0";
  saved.dec = "-05: 30";
  saved.width = "12.5";
  saved.height = "7";
  saved.subsampleIndex = 9;
  saved.supplementDir = "  spaced dir  ";
  saved.dataDir = "/srv/dss/";
  saved.resultFile = "out put.fit";
  saved.sourceIndex = -1;
  saved.mainLeft = -1200;
  saved.mainTop = 4;
  saved.imageLeft = 1919;
  saved.imageTop = -3;
  saved.northArrow = true;
  saved.showPicture = false;
  saved.dssPolynom = true;
  saved.promptCd = false;
  saved.autoAdjust = false;
  saved.useDatamin = true;

  const std::string path = dir.file(kSettingsFileName);
  ASSERT_TRUE(writeSettingsLines(path, settingsToLines(saved)).ok());
  const std::string bytes = readBytes(path);
  EXPECT_EQ(bytes.substr(0, 5), "5.0\r\n");
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "true\r\n");

  auto lines = loadSettingsLines(path);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->size(), 20u);
  Settings read = layoutState();
  SettingsRecordSink sink(read);
  EXPECT_EQ(applySettingsLines(*lines, sink).kind, SettingsReadOutcome::Kind::applied);
  EXPECT_EQ(read, saved);
}

// The nineteen values of lines 2 to 20 as text, written out by the test.
std::vector<std::string> valuesOf(const Settings& s) {
  auto flag = [](bool b) { return std::string(b ? "ticked" : "unticked"); };
  return {s.ra,
          s.dec,
          s.width,
          s.height,
          std::to_string(s.subsampleIndex),
          s.supplementDir,
          s.dataDir,
          s.resultFile,
          std::to_string(s.sourceIndex),
          std::to_string(s.mainLeft),
          std::to_string(s.mainTop),
          std::to_string(s.imageLeft),
          std::to_string(s.imageTop),
          flag(s.northArrow),
          flag(s.showPicture),
          flag(s.dssPolynom),
          flag(s.promptCd),
          flag(s.autoAdjust),
          flag(s.useDatamin)};
}

// What fullFile() sets, line 2 first.
const std::vector<std::string> kFullFileValues = {
    "12:30",    "+41:16",   "30",       "40",       "3",       " hicomp ", "/data/dss",
    "m31.fit",  "1",        "-12",      "25",       "640",     "-480",     "unticked",
    "unticked", "unticked", "unticked", "unticked", "unticked"};

TEST(SettingsFile, ApplyingLines) {
  using Kind = SettingsReadOutcome::Kind;
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> changes;  // line number, text
    std::size_t lineCount;
    Kind kind;
    const char* message;
    int lastApplied;  // lines 2 .. lastApplied take the file's values (1: none)
    std::vector<std::pair<int, const char*>> otherwise;  // line number, expected value
  };
  const Case cases[] = {
      {"twenty lines", {}, 20, Kind::applied, "", 20, {}},
      {"eighteen lines keep auto_adjust and use_datamin", {}, 18, Kind::applied, "", 18, {}},
      {"nineteen lines keep use_datamin", {}, 19, Kind::applied, "", 19, {}},
      {"only the exact text true ticks",
       {{15, "True"}, {16, "true "}, {17, "TRUE"}, {18, ""}, {19, " true"}, {20, "true"}},
       20,
       Kind::applied,
       "",
       20,
       {{20, "ticked"}}},
      {"signed integers",
       {{11, "+7"}, {12, "-0"}, {6, "12"}, {10, "-1"}},
       20,
       Kind::applied,
       "",
       20,
       {{11, "7"}, {12, "0"}, {6, "12"}, {10, "-1"}}},
      {"version with a blank is ignored", {{1, "5.0 "}}, 20, Kind::wrongVersion, "", 1, {}},
      {"older version is ignored", {{1, "4.0"}}, 20, Kind::wrongVersion, "", 1, {}},
      {"empty file is ignored", {}, 0, Kind::wrongVersion, "", 1, {}},
      {"version line alone", {}, 1, Kind::failed, "List index out of bounds (1)", 1, {}},
      {"ten lines stop at line index 10",
       {},
       10,
       Kind::failed,
       "List index out of bounds (10)",
       10,
       {}},
      {"seventeen lines", {}, 17, Kind::failed, "List index out of bounds (17)", 17, {}},
      {"bad integer on line 12 stops there",
       {{12, "25px"}},
       20,
       Kind::failed,
       "'25px' is not a valid integer value",
       11,
       {}},
      {"empty subsample index",
       {{6, ""}},
       20,
       Kind::failed,
       "'' is not a valid integer value",
       5,
       {}},
      {"decimal point in a source index",
       {{10, "1.0"}},
       20,
       Kind::failed,
       "'1.0' is not a valid integer value",
       9,
       {}},
      {"bad integer in a short file is met first",
       {{14, "x"}},
       15,
       Kind::failed,
       "'x' is not a valid integer value",
       13,
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = fullFile();
    for (auto [line, text] : c.changes) lines[line - 1] = text;
    lines.resize(c.lineCount);
    Settings read = layoutState();
    SettingsRecordSink sink(read);
    const SettingsReadOutcome outcome = applySettingsLines(lines, sink);

    std::vector<std::string> expected = valuesOf(layoutState());
    for (int line = 2; line <= c.lastApplied; ++line)
      expected[line - 2] = kFullFileValues[line - 2];
    for (auto [line, value] : c.otherwise) expected[line - 2] = value;
    EXPECT_EQ(outcome.kind, c.kind) << c.name;
    EXPECT_EQ(outcome.message, c.message) << c.name;
    EXPECT_EQ(valuesOf(read), expected) << c.name;
  }
}

TEST(SettingsFile, LoadingSplitsLines) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF", "5.0\r\n12:30\r\n\r\n", {"5.0", "12:30", ""}},
      {"LF only", "5.0\n12:30\n", {"5.0", "12:30"}},
      {"last line without its end", "5.0\r\ntrue", {"5.0", "true"}},
      {"lone CR stays in the text", "a\rb\r\nc\r", {"a\rb", "c\r"}},
      {"empty file", "", {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file(kSettingsFileName);
    writeBytes(path, c.bytes);
    auto lines = loadSettingsLines(path);
    ASSERT_TRUE(lines) << c.name;
    EXPECT_EQ(*lines, c.lines) << c.name;
  }
}

TEST(SettingsFile, UnloadableFiles) {
  TempDir dir;
  EXPECT_FALSE(loadSettingsLines(dir.file("missing.cfg")));
  ::mkdir(dir.file("folder").c_str(), 0755);
  EXPECT_FALSE(loadSettingsLines(dir.file("folder")));
}

TEST(SettingsFile, FailedWriteLeavesTheOldFile) {
  struct Case {
    const char* name;
    std::string target;  // relative to the folder
    bool readOnlyFile;
    const char* reason;
    int code;
  };
  const Case cases[] = {
      {"read-only file", "VESKAVUE.CFG", true, "Permission denied", EACCES},
      {"folder of that name", "VESKAVUE.CFG", false, "Is a directory", EISDIR},
      {"missing folder", "no/VESKAVUE.CFG", false, "No such file or directory", ENOENT},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file(c.target);
    const std::string old = "5.0\r\nold\r\n";
    if (c.readOnlyFile) {
      writeBytes(path, old);
      ::chmod(path.c_str(), 0444);
    } else if (std::string(c.reason) == "Is a directory") {
      ::mkdir(path.c_str(), 0755);
    }
    const auto before = dir.entries();
    const Result written = writeSettingsLines(path, settingsToLines(layoutState()));
    EXPECT_EQ(written.code, c.code) << c.name;
    EXPECT_EQ(written.message, "Cannot create file \"" + path + "\". " + c.reason) << c.name;
    EXPECT_EQ(dir.entries(), before) << c.name << ": no temporary file is left";
    if (c.readOnlyFile) {
      EXPECT_EQ(readBytes(path), old) << c.name;
    }
  }
}

TEST(SettingsFile, ReplacingKeepsTheFileMode) {
  TempDir dir;
  const std::string path = dir.file(kSettingsFileName);
  writeBytes(path, "5.0\r\nold\r\n");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(writeSettingsLines(path, settingsToLines(layoutState())).ok());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{kSettingsFileName});
  EXPECT_EQ(readBytes(path).substr(0, 15), "5.0\r\n02: 32\r\n+8");
}

}  // namespace
}  // namespace vv
