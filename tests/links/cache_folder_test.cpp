#include "links/cache_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace vv {
namespace {

namespace fs = std::filesystem;

class CacheFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/cache_folder_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A file of size bytes last written ageSeconds ago.
  std::string make(const std::string& name, std::size_t size, int ageSeconds) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << std::string(size, 'x');
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    return path;
  }
  std::string dir_;
};

TEST_F(CacheFolder, OldestGoFirstUntilTheRestFit) {
  const std::string a = make("a", 400, 50), b = make("b", 400, 40), c = make("c", 400, 30),
                    d = make("d", 400, 20);
  pruneCacheFolder(dir_, 1000, 3600, d);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(c));
  EXPECT_TRUE(fs::exists(d));
  EXPECT_EQ(cacheFolderBytes(dir_), 800u);
  // The file kept stays even when it alone is over the bound.
  pruneCacheFolder(dir_, 100, 3600, d);
  EXPECT_FALSE(fs::exists(c));
  EXPECT_TRUE(fs::exists(d));
}

TEST_F(CacheFolder, OldFilesGoAndOthersStay) {
  const std::string old = make("old", 10, 7200), fresh = make("fresh", 10, 10);
  fs::create_directory(dir_ + "/sub");
  const std::string inner = dir_ + "/sub/x";
  std::ofstream(inner) << "x";
  fs::last_write_time(inner, fs::file_time_type::clock::now() - std::chrono::hours(5));
  fs::create_symlink(fresh, dir_ + "/link");
  pruneCacheFolder(dir_, 1 << 20, 3600);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(inner));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/link"));
  pruneCacheFolder(dir_ + "/none", 0, 0);  // a missing folder is no error
}

}  // namespace
}  // namespace vv
