// veskavue-cli extract and plates, run as a user runs them, on the demo survey.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "getdss_fixtures.h"

namespace {

using namespace getdss_test;

struct CliRun {
  int status = -1;
  std::string output;  // standard output and error together
};

CliRun runCli(const std::string& args) {
  CliRun r;
  const std::string command = std::string(VESKAVUE_CLI) + " " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  for (std::size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;)
    r.output.append(buf.data(), n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { useCache(dir.str("cache")); }
  TempDir dir;
  const std::string survey = DEMO_SURVEY_DIR;
};

TEST_F(CliTest, ExtractWritesTheCutAndExitsWithTheLibrarysResult) {
  const struct {
    const char* name;
    std::string position;
    int status;
    std::string output;
  } cases[] = {
      {"the default position", "--ra '02: 32' --dec '+89: 16'", 0, ""},
      {"M31", "--ra 0:42.7 --dec 41:16", 0, ""},
      {"a southern declination", "--ra 5:30 --dec -60:15", GETDSS_NO_PLATE, "Error: 3\n"},
      {"decimal forms", "--ra 0.711666 --dec 41.2666", 0, ""},
  };
  for (const auto& c : cases) {
    const std::string out = dir.str("cut.fits");
    fs::remove(out);
    const CliRun r =
        runCli("extract " + c.position + " --width 10 --height 8 --subsample 2 --data " + survey +
               " --supplement " + dir.str() + " " + out);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.output, c.output) << c.name;
    EXPECT_EQ(fs::exists(out), c.status == 0) << c.name;
    if (c.status == 0) {
      // The binning reaches the library; the solution is in image pixels.
      const Cut cut = readCut(out);
      EXPECT_NE(cut.headerText.find("Binned 2 x 2 plate pixels"), std::string::npos) << c.name;
      EXPECT_EQ(cut.state.header.subsample, 1) << c.name;
    }
  }
}

// The demo survey with its pole plate damaged: its compressed tiles declare
// more pixels than they hold, which crashes the decoder. The cut fails with
// error 4; the command reports it and leaves nothing behind.
TEST_F(CliTest, ADamagedPlateIsError4AndLeavesNoFile) {
  fs::copy(survey, dir.path() / "survey", fs::copy_options::recursive);
  ASSERT_GT(damageHcompressTiles(dir.str("survey/north/demo-pole-b.fits.fz"), 4096), 0);
  fs::create_directories(dir.path() / "out");
  const CliRun r =
      runCli("extract --ra '02: 32' --dec '+89: 16' --width 20 --height 20 --data " +
             dir.str("survey") + " --supplement " + dir.str() + " " + dir.str("out/cut.fits"));
  EXPECT_EQ(r.status, GETDSS_PLATE_UNREADABLE);
  EXPECT_EQ(r.output, "Error: 4\n");
  EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  const struct {
    const char* name;
    std::string args, output;
  } cases[] = {
      {"no output", "extract --ra 1 --dec 2 --width 1 --height 1 --data survey",
       "veskavue-cli extract: one output file is required\n"},
      {"no width", "extract --ra 1 --dec 2 --height 1 --data survey x.fits",
       "veskavue-cli extract: --ra, --dec, --width, --height and --data are required\n"},
      {"bad angle", "extract --ra 1x --dec 2 --width 1 --height 1 --data survey x.fits",
       "veskavue-cli extract: 1x contains illegal character(s)!\n"},
      {"value missing", "plates --ra 1 --dec", "veskavue-cli plates: --dec needs a value\n"},
  };
  for (const auto& c : cases) {
    const CliRun r = runCli(c.args);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.output, c.output) << c.name;
  }
}

TEST_F(CliTest, PlatesListsThePlatesNearestFirst) {
  const CliRun r = runCli("plates --ra 2:32 --dec 89:16 --data " + survey);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.output.starts_with("north/demo-pole-b.fits.fz\tP002\t0.86")) << r.output;
  EXPECT_NE(r.output.find("\nnorth/demo-pole-a.fits.fz\tP001\t1.84"), std::string::npos)
      << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 2) << r.output;
  const CliRun none = runCli("plates --ra 5:30 --dec -60:15 --data " + survey);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.output, "");
}

}  // namespace
