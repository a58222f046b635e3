// The helper process of the cut: the request through its command line, and
// what a helper that reports, crashes, ends early or hangs costs the caller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "cut_process.h"
#include "getdss_fixtures.h"

namespace {

using namespace getdss_test;

TEST(CutProcessTest, TheRequestCrossesTheCommandLineExactly) {
  Request q("/data dir/with spaces", "-result.fits", "+supplement");
  q.r.source = 4;
  q.r.promptForCd = 1;
  q.r.subsample = 250;
  q.r.ra = 6.283185307179586;
  q.r.dec = -1.0e-300;
  q.r.width = 0.1;
  q.r.height = 420;
  q.r.cdPromptEnd = nullptr;
  const std::vector<std::string> args = getdss::cutArguments(q.r, "north/p.fits");
  EXPECT_EQ(args[0], getdss::kCutHelperName);
  getdss::CutArguments back;
  const std::vector<std::string> helperArgs(args.begin() + 1, args.end());  // the texts point here
  ASSERT_TRUE(getdss::parseCutArguments(helperArgs, back));
  const ImageRequest& r = back.request;
  EXPECT_EQ(back.parent, getpid());
  EXPECT_STREQ(r.dataDir, "/data dir/with spaces");
  EXPECT_STREQ(r.resultFile, "-result.fits");
  EXPECT_STREQ(r.supplementDir, "+supplement");
  EXPECT_STREQ(r.programName, "VESKAVUE");
  EXPECT_STREQ(r.cdPromptStart, "Put RealSkyr CD nr.");
  EXPECT_EQ(r.cdPromptEnd, nullptr);
  EXPECT_STREQ(back.plateName, "north/p.fits");
  EXPECT_EQ(r.source, 4);
  EXPECT_EQ(r.promptForCd, 1);
  EXPECT_EQ(r.subsample, 250);
  for (auto [a, b] :
       {std::pair{r.ra, q.r.ra}, {r.dec, q.r.dec}, {r.width, q.r.width}, {r.height, q.r.height}})
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " " << b;

  getdss::CutArguments ignored;
  std::vector<std::string> bad = helperArgs;
  bad[8] = "3ff000000000000g";
  EXPECT_FALSE(getdss::parseCutArguments(bad, ignored)) << "a digit that is none";
  bad = {args.begin() + 1, args.end() - 1};
  EXPECT_FALSE(getdss::parseCutArguments(bad, ignored)) << "one argument short";
}

TEST(CutProcessTest, AHelperThatCrashesEndsEarlyOrHangsCostsErrorFour) {
  TempDir dir;
  const std::string result = dir.str("cut.fits");
  const auto sh = [](const std::string& script) {
    return std::vector<std::string>{"sh", "-c", script, "sh"};
  };
  const struct {
    const char* name;
    std::vector<std::string> args;
    int expected;
  } cases[] = {
      {"reports 3", sh("printf '\\003' >&3"), GETDSS_NO_PLATE},
      {"reports 4 and a line", sh("printf '\\004a line\\n' >&3; echo noise >&2"),
       GETDSS_PLATE_UNREADABLE},
      {"reports 0", sh("printf '\\000' >&3"), GETDSS_OK},
      {"crashes", sh("kill -SEGV $$"), GETDSS_PLATE_UNREADABLE},
      {"aborts", sh("kill -ABRT $$"), GETDSS_PLATE_UNREADABLE},
      {"ends without a result", sh("exit 0"), GETDSS_PLATE_UNREADABLE},
      {"reports nonsense", sh("printf '\\177' >&3"), GETDSS_PLATE_UNREADABLE},
      {"hangs", sh("exec sleep 60"), GETDSS_PLATE_UNREADABLE},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    EXPECT_EQ(getdss::runCutProcess("/bin/sh", c.args, result, 300), c.expected) << c.name;
    // The report's line, never what the helper prints itself.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(c.name) == "reports 4 and a line" ? "a line\n" : "")
        << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
  }
  EXPECT_EQ(getdss::runCutProcess(dir.str("no-such-helper"), sh("exit 0"), result, 300),
            GETDSS_INTERNAL);
}

// A caller whose standard input and error are closed: the report still comes
// on descriptor 3 and the helper's own output goes nowhere.
TEST(CutProcessTest, ACallerWithoutStandardDescriptorsStillGetsTheReport) {
  TempDir dir;
  const int savedIn = dup(0), savedErr = dup(2);
  close(0);
  close(2);
  const int result = getdss::runCutProcess(
      "/bin/sh", {"sh", "-c", "echo noise; echo noise >&2; printf '\\003' >&3"},
      dir.str("cut.fits"), 5000);
  dup2(savedIn, 0);
  dup2(savedErr, 2);
  close(savedIn);
  close(savedErr);
  EXPECT_EQ(result, GETDSS_NO_PLATE);
}

TEST(CutProcessTest, TheTemporaryFileOfAKilledHelperIsRemoved) {
  TempDir dir;
  const std::string result = dir.str("cut.fits");
  std::ofstream(result) << "old";
  // As the cut's writer names it, then the helper dies.
  const std::vector<std::string> args{
      "sh", "-c", "echo partial > \"$1/.cut.fits.$$-AbC123.vvpart\"; kill -KILL $$", "sh",
      dir.str()};
  EXPECT_EQ(getdss::runCutProcess("/bin/sh", args, result, 5000), GETDSS_PLATE_UNREADABLE);
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"cut.fits"});
  EXPECT_EQ(fileText(result), "old");
}

}  // namespace
