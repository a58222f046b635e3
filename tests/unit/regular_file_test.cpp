// Paths from peers against what may lie behind them: a FIFO without a writer
// (which a plain open would wait on forever), a folder, a device, nothing.
#include "fits/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

namespace vv {
namespace {

class PeerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/peer_file_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_F(PeerFile, OnlyRegularFilesAreRead) {
  const std::string file = dir_ + "/lock", fifo = dir_ + "/fifo";
  std::ofstream(file) << "samp.secret=x\n";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  } refused[] = {
      {fifo, fifo + " is not a regular file"},
      {dir_, dir_ + " is not a regular file"},
      {"/dev/null", "/dev/null is not a regular file"},
      {dir_ + "/none", "no file " + dir_ + "/none"},
  };
  for (const Case& c : refused) {
    // Asked on another thread: a check that blocks fails here instead of
    // hanging the test.
    auto read = std::async(std::launch::async, [&] {
      std::string bytes, error;
      const bool ok = readRegularFile(c.path, 1024, &bytes, &error);
      return std::make_pair(ok, error);
    });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.path;
    const auto [ok, error] = read.get();
    EXPECT_FALSE(ok) << c.path;
    EXPECT_EQ(error, c.error);
    std::string checkError;
    EXPECT_FALSE(isReadableRegularFile(c.path, &checkError));
    EXPECT_EQ(checkError, c.error);
  }
  std::string bytes, error;
  ASSERT_TRUE(readRegularFile(file, 1024, &bytes, &error)) << error;
  EXPECT_EQ(bytes, "samp.secret=x\n");
  ASSERT_TRUE(readRegularFile(file, 4, &bytes, &error));
  EXPECT_EQ(bytes, "samp");
  EXPECT_TRUE(isReadableRegularFile(file, &error));
}

}  // namespace
}  // namespace vv
