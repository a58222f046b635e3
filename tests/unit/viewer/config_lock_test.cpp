// veskavue.conf written by two programs at once: each update is a read,
// change and rename under the folder's lock, so none is lost; a lock held too
// long fails the write with a message and leaves the file alone.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fits/file_lock.h"
#include "support/temp_dir.h"
#include "viewer/config_file.h"

namespace vv {
namespace {

// n updates, each adding key k<i> to section name, as two parts of the
// program writing their own sections do; the count of those that failed.
int addKeys(const std::string& path, const std::string& name, int n) {
  int failed = 0;
  for (int i = 0; i < n; ++i) {
    const std::string key = "k" + std::to_string(i);
    failed += !writeConfigText(path, [&](const std::string& text) {
                 return withConfigValues(text, name, {{key, std::to_string(i)}});
               }).ok();
  }
  return failed;
}

TEST(ConfigLock, TwoWritersLoseNoUpdate) {
  test::TempDir dir;
  const std::string path = (dir.path() / "veskavue.conf").string();
  std::ofstream(path) << "[user]\nnote = kept\n";
  constexpr int kEach = 300;
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) ::_exit(addKeys(path, "second", kEach) == 0 ? 0 : 1);
  const int failedHere = addKeys(path, "first", kEach);
  int ws = 0;
  ASSERT_EQ(::waitpid(other, &ws, 0), other);
  EXPECT_EQ(failedHere, 0);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << "the other writer had failures";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(configSection(text.str(), "first").size(), std::size_t{kEach});
  EXPECT_EQ(configSection(text.str(), "second").size(), std::size_t{kEach});
  EXPECT_EQ(configSection(text.str(), "user"), (std::vector<ConfigEntry>{{"note", "kept"}}));
}

TEST(ConfigLock, ALockHeldTooLongIsReportedNotWaitedOn) {
  test::TempDir dir;
  const std::string path = (dir.path() / "veskavue.conf").string();
  std::ofstream(path) << "[user]\nnote = kept\n";
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);  // another program's write, stuck
  setLockWait(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  const std::string error = writeConfigSection(path, "recent", {{"file1", "/a.fit"}}).message;
  const auto took = std::chrono::steady_clock::now() - start;
  setLockWait(std::chrono::milliseconds(0));
  ::close(folder);
  EXPECT_EQ(error, path + " is locked by another program (its folder held for more than 0.2 s)");
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_EQ(readConfigSection(path, "recent"), std::vector<ConfigEntry>{});
  EXPECT_TRUE(writeConfigSection(path, "recent", {{"file1", "/a.fit"}})) << "free again";
}

}  // namespace
}  // namespace vv
