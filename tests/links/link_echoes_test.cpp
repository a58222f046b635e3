// Which positions and files from a partner are the echo of what the viewer
// told it.
#include "links/link_echoes.h"

#include <numbers>

#include <gtest/gtest.h>

namespace vv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kArcsec = kPi / (180 * 3600);

TEST(LinkEchoes, APositionToldLatelyIsAnEcho) {
  LinkEchoes echoes;
  const double ra = 10.5 * kPi / 12, dec = 41.25 * kPi / 180;
  echoes.told(ra, dec, 100);
  echoes.told(0, 89.999 * kPi / 180, 101);  // near the pole
  echoes.told(2 * kPi - 1e-9, 0, 102);      // next to ra 0
  struct Case {
    const char* name;
    double ra, dec, now;
    bool echo;
  } cases[] = {
      {"the same position", ra, dec, 102, true},
      {"half an arcsecond off in dec", ra, dec + 0.5 * kArcsec, 102, true},
      {"two arcseconds off in dec", ra, dec - 2 * kArcsec, 102, false},
      {"a different field", ra + 0.01, dec, 102, false},
      {"at the pole, ra 40 degrees off: 2.5 arcseconds on the sky", 40 * kPi / 180,
       89.999 * kPi / 180, 102, false},
      {"at the pole, ra 1 degree off: 0.06 arcsecond on the sky", kPi / 180, 89.999 * kPi / 180,
       102, true},
      {"across ra 0", 0, 0, 103, true},
      {"told more than ten seconds ago", ra, dec, 110.5, false},
      {"the later ones still are", 2 * kPi - 1e-9, 0, 111.5, true},
  };
  for (const Case& c : cases) EXPECT_EQ(echoes.isEcho(c.ra, c.dec, c.now), c.echo) << c.name;
}

TEST(LinkEchoes, AFileToldLatelyIsAnEcho) {
  LinkEchoes echoes;
  echoes.toldFile("/data/field.fits", 10);
  EXPECT_TRUE(echoes.isEchoOfFile("/data/field.fits", 19));
  EXPECT_FALSE(echoes.isEchoOfFile("/data/other.fits", 19));
  EXPECT_FALSE(echoes.isEchoOfFile("/data/field.fits", 20.5));
}

TEST(LinkEchoes, NothingToldNoEcho) {
  EXPECT_FALSE(LinkEchoes().isEcho(1, 0.5, 0));
  EXPECT_FALSE(LinkEchoes().isEchoOfFile("/a.fits", 0));
}

}  // namespace
}  // namespace vv
