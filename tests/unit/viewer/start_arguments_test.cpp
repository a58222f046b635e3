#include "viewer/start_arguments.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

TEST(EarlyEnd, HelpVersionAndStartsThatNeedADisplay) {
  const DisplayEnvironment none{};
  const DisplayEnvironment x11{":0", nullptr, nullptr};
  const DisplayEnvironment wayland{"", "wayland-0", nullptr};
  const DisplayEnvironment offscreen{nullptr, nullptr, "offscreen"};
  const DisplayEnvironment xcbWithout{nullptr, nullptr, "xcb"};
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    DisplayEnvironment environment;
    int status;  // -1: the application starts
  } cases[] = {
      {"--help without a display", {"--help"}, none, 0},
      {"-h with one", {"-h"}, x11, 0},
      {"--version", {"--version"}, none, 0},
      {"no arguments without a display", {}, none, 2},
      {"a file without a display", {"m31.fits"}, none, 2},
      {"two arguments without a display", {"12:30", "+41:16"}, none, 2},
      {"xcb asked for without a display", {"m31.fits"}, xcbWithout, 2},
      {"a batch needs no display", {"12:30", "+41:16", "m31.fit"}, none, -1},
      {"files to open need one", {"/d/a.fits", "/d/b.fits", "/d/c.fits"}, none, 2},
      {"files to open with X11", {"/d/a.fits", "/d/b.fits", "/d/c.fits"}, x11, -1},
      {"a file with X11", {"m31.fits"}, x11, -1},
      {"nothing with Wayland", {}, wayland, -1},
      {"the offscreen platform chosen", {"m31.fits"}, offscreen, -1},
      {"--help beside another argument is a file pair", {"--help", "x"}, x11, -1},
  };
  for (const Case& c : cases) {
    const std::optional<EarlyEnd> end = earlyEndFor(c.arguments, c.environment);
    if (c.status < 0) {
      EXPECT_FALSE(end) << c.name;
      continue;
    }
    ASSERT_TRUE(end) << c.name;
    EXPECT_EQ(end->status, c.status) << c.name;
    EXPECT_EQ(end->out.empty(), c.status != 0) << c.name;
    EXPECT_EQ(end->err.empty(), c.status == 0) << c.name;
  }
  const std::string version = earlyEndFor({"--version"}, none)->out;
  EXPECT_EQ(version.rfind("veskavue ", 0), 0u) << version;
  EXPECT_EQ(version.find('\n'), version.size() - 1) << version;
  EXPECT_EQ(earlyEndFor({"--help"}, none)->out.rfind("usage: veskavue [FILE | RA DEC | ", 0), 0u);
  EXPECT_NE(earlyEndFor({}, none)->err.find("no display"), std::string::npos);
}

}  // namespace
}  // namespace vv
