#include "viewer/overlay_arguments.h"

#include <gtest/gtest.h>

#include "viewer/start_arguments.h"

namespace vv {
namespace {

TEST(OverlayFiles, TakenOutBeforeTheStartMode) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* name;
    Args arguments, rest;
    std::string regions, catalogue, error;
  } cases[] = {
      {"none", {"m31.fits"}, {"m31.fits"}, "", "", ""},
      {"before a file", {"--catalog", "s.vot", "m31.fits"}, {"m31.fits"}, "", "s.vot", ""},
      {"after a position",
       {"12:30", "+41", "--regions", "a.reg"},
       {"12:30", "+41"},
       "a.reg",
       "",
       ""},
      {"with =", {"--regions=a.reg", "--catalog=b.csv"}, {}, "a.reg", "b.csv", ""},
      {"the last counts", {"--catalog", "a", "--catalog", "b"}, {}, "", "b", ""},
      {"a file named like a position stays", {"--catalog", "12:30"}, {}, "", "12:30", ""},
      {"no file name",
       {"m31.fits", "--catalog"},
       {"m31.fits"},
       "",
       "",
       "--catalog needs a file name"},
      {"empty after =", {"--regions="}, {}, "", "", "--regions needs a file name"},
      {"another option is left alone", {"--regionsx"}, {"--regionsx"}, "", "", ""},
  };
  for (Case& c : cases) {
    const OverlayFiles files = takeOverlayFiles(c.arguments);
    EXPECT_EQ(c.arguments, c.rest) << c.name;
    EXPECT_EQ(files.regions, c.regions) << c.name;
    EXPECT_EQ(files.catalogue, c.catalogue) << c.name;
    EXPECT_EQ(files.error, c.error) << c.name;
  }
}

TEST(OverlayFiles, CountNotAmongTheArgumentsOfTheStartMode) {
  const DisplayEnvironment none{};
  // Two arguments and the options: the window, which needs a display; not a batch.
  const std::optional<EarlyEnd> window = earlyEndFor({"12:30", "+41", "--catalog", "s.vot"}, none);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->status, 2);
  const std::optional<EarlyEnd> missing = earlyEndFor({"--regions"}, {":0", nullptr, nullptr});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 2);
  EXPECT_EQ(missing->err, "veskavue: --regions needs a file name\n");
}

}  // namespace
}  // namespace vv
