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

TEST(CacheFileName, PeersNamesBecomeOneSafeFileName) {
  const struct {
    std::string wanted, name;
  } cases[] = {
      {"m31.fits", "m31.fits"},
      {"M31.FIT", "M31.FIT"},
      {"cut-out.fits.gz", "cut-out.fits.gz"},
      {"plate.fz", "plate.fz"},
      {"getimage", "getimage.fits"},
      {"M 31 \u2014 POSS2/UKSTU Red", "M 31 \u2014 POSS2_UKSTU Red.fits"},
      {"00 42 44.3 +41 16 09", "00 42 44.3 +41 16 09.fits"},
      {"../../etc/passwd", "_.._etc_passwd.fits"},
      {"..", "image.fits"},
      {"", "image.fits"},
      {" .hidden.fits ", "hidden.fits"},
      {"a\\b\nc\x7f.fits", "a_b_c_.fits"},
      {std::string(300, 'x'), std::string(200, 'x') + ".fits"},
      // 199 bytes, then a two-byte character that does not fit whole.
      {std::string(199, 'y') + "\u00e9z", std::string(199, 'y') + ".fits"},
  };
  for (const auto& c : cases) EXPECT_EQ(cacheFileName(c.wanted), c.name) << c.wanted;
  EXPECT_EQ(cacheFileName("m31.fits.gz", 2), "m31 (2).fits.gz");
  EXPECT_EQ(cacheFileName("00 42 44.3 +41 16 09", 3), "00 42 44.3 +41 16 09 (3).fits");
}

}  // namespace
}  // namespace vv
