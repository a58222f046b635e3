#include "links/link_settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace vv {
namespace {

TEST(LinkSettings, DefaultsAndValues) {
  const LinkSettings d = linkSettingsFromText("");
  EXPECT_TRUE(d.stellariumEnabled);
  EXPECT_EQ(d.stellariumAddress, "127.0.0.1");
  EXPECT_EQ(d.stellariumPort, 10001);
  EXPECT_TRUE(d.sampEnabled);
  EXPECT_TRUE(d.sampSendImages);
  EXPECT_TRUE(d.kstarsEnabled);
  EXPECT_EQ(d.sampDownloadLimitMb, 1024u);
  EXPECT_EQ(d.sampCacheLimitMb, 1024u);

  std::vector<std::string> warnings;
  const LinkSettings s = linkSettingsFromText(
      "# comment\n[display]\nport = 5\nenabled = false\n"
      "[stellarium]\r\n  enabled = false\r\naddress = 192.168.1.5\nport=10002\n"
      "[samp]\nsend_images = no\ndownload_limit_mb = 50\ncache_limit_mb=200\n"
      "[kstars]\nenabled = off\n",
      &warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_FALSE(s.stellariumEnabled);
  EXPECT_EQ(s.stellariumAddress, "192.168.1.5");
  EXPECT_EQ(s.stellariumPort, 10002);
  EXPECT_TRUE(s.sampEnabled);
  EXPECT_FALSE(s.sampSendImages);
  EXPECT_FALSE(s.kstarsEnabled);
  EXPECT_EQ(s.sampDownloadLimitMb, 50u);
  EXPECT_EQ(s.sampCacheLimitMb, 200u);
}

TEST(LinkSettings, BadValuesKeepDefaultsAndAreNamed) {
  struct Case {
    const char* text;
    const char* warning;
  } cases[] = {
      {"[stellarium]\nport = 0\n", "[stellarium] port: \"0\" is not a port"},
      {"[stellarium]\nport = 65536\n", "[stellarium] port: \"65536\" is not a port"},
      {"[stellarium]\nport = 10001x\n", "[stellarium] port: \"10001x\" is not a port"},
      {"[stellarium]\nport = -1\n", "[stellarium] port: \"-1\" is not a port"},
      {"[samp]\nenabled = maybe\n", "[samp] enabled: \"maybe\" is not true or false"},
      {"[stellarium]\naddress =\n", "[stellarium] address: \"\" is not an address"},
      {"[samp]\ncache_limit_mb = 0\n",
       "[samp] cache_limit_mb: \"0\" is not a size in MiB (1..1048576)"},
      {"[samp]\ndownload_limit_mb = 1G\n",
       "[samp] download_limit_mb: \"1G\" is not a size in MiB (1..1048576)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    const LinkSettings s = linkSettingsFromText(c.text, &warnings);
    ASSERT_EQ(warnings.size(), 1u) << c.text;
    EXPECT_EQ(warnings[0], c.warning);
    EXPECT_EQ(s.stellariumPort, 10001) << c.text;
    EXPECT_TRUE(s.sampEnabled) << c.text;
  }
}

TEST(LinkSettings, SavingKeepsEverythingElse) {
  LinkSettings s;
  s.stellariumPort = 10002;
  s.sampSendImages = false;
  const std::string before =
      "# mine\n[display]\nscale = 2\n\n[stellarium]\nport = 10001\n# note\n\n[recent]\nfile = "
      "a.fit\n";
  const std::string after = linkSettingsToText(before, s);
  EXPECT_EQ(after,
            "# mine\n[display]\nscale = 2\n\n[stellarium]\nport = 10002\n# note\nenabled = "
            "true\naddress = 127.0.0.1\n\n"
            "[recent]\nfile = a.fit\n\n[samp]\nenabled = true\nsend_images = "
            "false\n\n[kstars]\nenabled = true\n");
  const LinkSettings back = linkSettingsFromText(after);
  EXPECT_EQ(back.stellariumPort, 10002);
  EXPECT_FALSE(back.sampSendImages);
  EXPECT_EQ(linkSettingsToText(after, s), after);
}

TEST(LinkSettings, File) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("links_settings_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string path = (dir / "veskavue/veskavue.conf").string();
  std::vector<std::string> warnings;
  readLinkSettings(path, &warnings);
  EXPECT_TRUE(warnings.empty());  // a missing file is the defaults
  LinkSettings s;
  s.kstarsEnabled = false;
  ASSERT_TRUE(writeLinkSettings(path, s));
  EXPECT_FALSE(readLinkSettings(path).kstarsEnabled);
  // A target that cannot be replaced leaves the file as it was.
  std::filesystem::permissions(
      dir / "veskavue", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::geteuid() != 0) {
    s.kstarsEnabled = true;
    EXPECT_FALSE(writeLinkSettings(path, s));
    EXPECT_FALSE(readLinkSettings(path).kstarsEnabled);
  }
  std::filesystem::permissions(dir / "veskavue", std::filesystem::perms::owner_all);
  // A file that cannot be read is named and never replaced.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  warnings.clear();
  EXPECT_TRUE(readLinkSettings(path, &warnings).kstarsEnabled);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], path + ": Not a regular file");
  EXPECT_FALSE(writeLinkSettings(path, s));
  EXPECT_TRUE(std::filesystem::is_directory(path));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vv
