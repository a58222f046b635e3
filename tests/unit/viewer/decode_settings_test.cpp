// [decode] memory_limit_mb of veskavue.conf sets the decoding limit; a value
// out of its range is named and the default (2 GB) kept.
#include "viewer/decode_settings.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fits/plain_image.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

TEST(DecodeSettings, MemoryLimitFromTheSettingsFile) {
  test::TempDir dir;
  const std::string path = (dir.path() / "veskavue.conf").string();
  const std::uint64_t standard = decodeMemoryLimit();
  const struct {
    const char* text;
    std::uint64_t limit;  // 0: the default
    bool named;
  } cases[] = {
      {"[decode]\nmemory_limit_mb = 64\n", std::uint64_t{64} << 20, false},
      {"[other]\nmemory_limit_mb = 64\n", 0, false},
      {"[decode]\nmemory_limit_mb = 0\n", 0, true},
      {"[decode]\nmemory_limit_mb = 64 MB\n", 0, true},
      {"[decode]\nmemory_limit_mb = -5\n", 0, true},
  };
  for (const auto& c : cases) {
    std::ofstream(path, std::ios::trunc) << c.text;
    const std::string said = applyDecodeSettings(path);
    EXPECT_EQ(decodeMemoryLimit(), c.limit != 0 ? c.limit : standard) << c.text;
    EXPECT_EQ(!said.empty(), c.named) << c.text << said;
  }
  EXPECT_EQ(applyDecodeSettings((dir.path() / "missing.conf").string()), "");
  EXPECT_EQ(decodeMemoryLimit(), standard);
}

}  // namespace
}  // namespace vv
