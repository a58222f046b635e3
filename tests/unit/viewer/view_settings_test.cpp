#include "viewer/view_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace {

TEST(ViewSettings, ReadFromTheViewSection) {
  struct Case {
    const char* name;
    const char* text;
    bool keepZoom, statusBar;
    std::size_t warnings;
  } cases[] = {
      {"no section", "[display]\nscale = zscale\n", false, false, 0},
      {"kept", "[view]\nkeep_zoom = true\n", true, false, 0},
      {"not kept", "[view]\nkeep_zoom=false\n", false, false, 0},
      {"status bar", "[view]\nstatus_bar = true\nkeep_zoom = false\n", false, true, 0},
      {"another section's key", "[display]\nkeep_zoom = true\n", false, false, 0},
      {"bad value named", "[view]\nkeep_zoom = yes\n", false, false, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    const vv::ViewSettings read = vv::viewSettingsFromText(c.text, &warnings);
    EXPECT_EQ(read.keepZoom, c.keepZoom) << c.name;
    EXPECT_EQ(read.statusBar, c.statusBar) << c.name;
    EXPECT_EQ(warnings.size(), c.warnings) << c.name;
  }
  std::vector<std::string> warnings;
  vv::viewSettingsFromText("[view]\nkeep_zoom = yes\n", &warnings);
  EXPECT_EQ(warnings.at(0), "[view] keep_zoom: \"yes\" is not true or false");
}

TEST(ViewSettings, WriteKeepsTheRestOfTheFile) {
  vv::test::TempDir dir;
  const std::string path = (dir.path() / "veskavue.conf").string();
  const std::string before = "# mine\n[display]\nscale = zscale\n\n[view]\n# note\nother = 1\n";
  std::ofstream(path) << before;
  ASSERT_TRUE(vv::writeViewSettings(path, vv::ViewSettings{true, false}).ok());
  EXPECT_TRUE(vv::readViewSettings(path).keepZoom);
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(),
            "# mine\n[display]\nscale = zscale\n\n[view]\n# note\nother = 1\nkeep_zoom = "
            "true\nstatus_bar = false\n");
  ASSERT_TRUE(vv::writeViewSettings(path, vv::ViewSettings{false, true}).ok());
  EXPECT_EQ(vv::readViewSettings(path), (vv::ViewSettings{false, true}));
  EXPECT_FALSE(vv::readViewSettings((dir.path() / "missing.conf").string()).keepZoom);
}

}  // namespace
