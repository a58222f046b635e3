#include "sky/world_solution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/sky_readout.h"
#include "support/fake_viewer_controls.h"
#include "support/fits_bytes.h"
#include "support/temp_dir.h"

namespace vv {
namespace {

using test::card;
using test::header;

constexpr double kArcsec = std::numbers::pi / 180 / 3600;

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17G", v);
  return text;
}

class WorldTest : public ::testing::Test {
 protected:
  FitsState scan(const std::vector<std::string>& cards) {
    const std::string path = dir.write("f" + std::to_string(files++) + ".fits", header(cards));
    auto reader = FitsReader::open(path);
    FitsState state;
    if (!reader || !ScanFitsHeader(*reader, state, controls))
      throw std::runtime_error("cannot scan " + path);
    return state;
  }

  test::TempDir dir;
  test::FakeViewerControls controls;
  int files = 0;
};

// Where both apply (TAN, CD or CDELT with CROTA2, no PC, no distortion), the
// linear solution's own arithmetic and WCSLIB agree to 1e-9" both ways, also
// far from the reference pixel, at the poles and across 0h.
TEST_F(WorldTest, LinearSolutionAndWcslibAgree) {
  struct Case {
    const char* name;
    double crval1, crval2;
    std::vector<std::string> scale;
  };
  const std::vector<std::string> cd = {card("CD1_1", "-2.8E-4"), card("CD1_2", "1.3E-5"),
                                       card("CD2_1", "1.1E-5"), card("CD2_2", "2.8E-4")};
  const Case cases[] = {
      {"CD matrix", 150.1, 2.2, cd},
      {"CD matrix across 0h", 0.01, -30, cd},
      // Not at the pole itself: there the standard's default LONPOLE turns
      // from 180 to 0 degrees, which the linear solution does not know.
      {"CD matrix near the north pole", 200, 89.999, cd},
      {"CD matrix near the south pole", 10, -89.99, cd},
      {"CDELT", 83.8, -5.4, {card("CDELT1", "-1.7E-4"), card("CDELT2", "1.7E-4")}},
      {"CDELT and CROTA2",
       300,
       45,
       {card("CDELT1", "-1E-3"), card("CDELT2", "1E-3"), card("CROTA2", "33")}},
      {"flipped CD", 45, 60, {card("CD1_1", "1E-3"), card("CD2_2", "1E-3")}},
      {"wide field", 120, 10, {card("CD1_1", "-1E-2"), card("CD2_2", "1E-2")}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> cards = {card("NAXIS", "2"),
                                      card("NAXIS1", "1000"),
                                      card("NAXIS2", "800"),
                                      card("CTYPE1", "'RA---TAN'"),
                                      card("CTYPE2", "'DEC--TAN'"),
                                      card("CRPIX1", "500.5"),
                                      card("CRPIX2", "400.25"),
                                      card("CRVAL1", number(c.crval1)),
                                      card("CRVAL2", number(c.crval2))};
    cards.insert(cards.end(), c.scale.begin(), c.scale.end());
    const FitsState state = scan(cards);
    ASSERT_FALSE(state.header.beyondLinear) << c.name;
    const WorldSolution::Reading world = WorldSolution::read(header(cards));
    ASSERT_TRUE(world.solution) << c.name << ": " << world.refusal;
    const LinearSolution& lin = state.header.linear;
    double worstSky = 0, worstPixel = 0;
    for (double px = -1500; px <= 2500; px += 250) {
      for (double py = -1200; py <= 2000; py += 200) {
        const SkyPosition own = wcsPixelToSky(lin, px, py);
        const auto lib = world.solution->pixelToSky(px, py);
        ASSERT_TRUE(lib) << c.name << " at " << px << ", " << py;
        worstSky = std::max(worstSky, angularDistance(own, *lib) / kArcsec);
        const auto back = wcsSkyToPixel(lin, own);
        const auto libBack = world.solution->skyToPixel(own);
        ASSERT_TRUE(back && libBack) << c.name << " at " << px << ", " << py;
        worstPixel = std::max(
            {worstPixel, std::fabs(back->x - libBack->x), std::fabs(back->y - libBack->y)});
      }
    }
    EXPECT_LE(worstSky, 1e-9) << c.name;
    EXPECT_LE(worstPixel, 1e-9) << c.name;
  }
}

// Which headers go beyond the linear solution, and how the readout names
// what they get.
TEST_F(WorldTest, HeadersBeyondTheLinearSolutionGoToWcslib) {
  const std::vector<std::string> tan = {
      card("NAXIS", "2"),   card("NAXIS1", "100"),   card("NAXIS2", "100"),
      card("CRPIX1", "50"), card("CRPIX2", "50"),    card("CRVAL1", "10"),
      card("CRVAL2", "20"), card("CDELT1", "-1E-3"), card("CDELT2", "1E-3")};
  const auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> cards = tan;
    cards.insert(cards.end(), extra.begin(), extra.end());
    return cards;
  };
  const std::string raTan = card("CTYPE1", "'RA---TAN'"), decTan = card("CTYPE2", "'DEC--TAN'");
  struct Case {
    const char* name;
    std::vector<std::string> cards;
    bool beyond;
    const char* solution;
  };
  const Case cases[] = {
      {"no CTYPE", with({card("PC1_1", "0.5")}), false, "linear WCS"},
      {"TAN", with({raTan, decTan}), false, "linear WCS"},
      {"TAN, FK5 J2000", with({raTan, decTan, card("RADESYS", "'FK5'"), card("EQUINOX", "2000.0")}),
       false, "linear WCS"},
      {"TAN, ICRS", with({raTan, decTan, card("RADESYS", "'ICRS'")}), false, "linear WCS"},
      {"TAN, deg units", with({raTan, decTan, card("CUNIT1", "'deg'")}), false, "linear WCS"},
      {"TAN with an alternate",
       with({raTan, decTan, card("CTYPE1A", "'GLON-CAR'"), card("PC1_1A", "2")}), false,
       "linear WCS"},
      {"TAN with PC", with({raTan, decTan, card("PC1_2", "0.1")}), true, "WCSLIB TAN"},
      {"TAN with LONPOLE", with({raTan, decTan, card("LONPOLE", "0")}), true, "WCSLIB TAN"},
      {"TAN in FK4", with({raTan, decTan, card("EQUINOX", "1950.0")}), true, "WCSLIB TAN"},
      {"SIN", with({card("CTYPE1", "'RA---SIN'"), card("CTYPE2", "'DEC--SIN'")}), true,
       "WCSLIB SIN"},
      {"SIP",
       with({card("CTYPE1", "'RA---TAN-SIP'"), card("CTYPE2", "'DEC--TAN-SIP'"),
             card("A_ORDER", "2"), card("B_ORDER", "2"), card("A_2_0", "1E-6")}),
       true, "WCSLIB TAN-SIP"},
      {"frequency and wavelength", with({card("CTYPE1", "'FREQ'"), card("CTYPE2", "'WAVE'")}), true,
       "no plate solution: no celestial axes"},
      {"right ascension alone", with({card("CTYPE1", "'FREQ'"), card("CTYPE2", "'RA---TAN'")}),
       true, "no plate solution: WCSLIB: Unmatched celestial axes"},
      {"helioprojective", with({card("CTYPE1", "'HPLN-TAN'"), card("CTYPE2", "'HPLT-TAN'")}), true,
       "no plate solution: no celestial axes"},
  };
  for (const Case& c : cases) {
    const FitsState state = scan(c.cards);
    EXPECT_EQ(state.header.beyondLinear, c.beyond) << c.name;
    EXPECT_EQ(readoutSolutionName(state.header, true), c.solution) << c.name;
    // The readout never falls back to the linear solution for such a header.
    const bool position = readoutSkyAtPixel(state.header, 10, 10, true).has_value();
    EXPECT_EQ(position, std::string(c.solution).rfind("no plate", 0) != 0) << c.name;
  }
}

// A card whose string value has no closing quote on the card, or whose value
// is no number, never reaches WCSLIB, whose header parser overran a buffer or
// read a null pointer on such headers (the fuzz seeds wcslib_*), and bytes
// outside printable ASCII reach it as blanks; the rest of the header is read
// as it stands.
TEST_F(WorldTest, MalformedCardsNeverReachWcslib) {
  const std::vector<std::string> sin = {
      card("NAXIS", "2"),           card("NAXIS1", "100"),       card("NAXIS2", "100"),
      card("CRPIX1", "50"),         card("CRPIX2", "50"),        card("CRVAL1", "10"),
      card("CRVAL2", "20"),         card("CDELT1", "-1E-3"),     card("CDELT2", "1E-3"),
      card("CTYPE1", "'RA---SIN'"), card("CTYPE2", "'DEC--SIN'")};
  struct Case {
    const char* name;
    std::string card;
  };
  const Case cases[] = {
      {"unterminated string",
       "RADESYS = 'FKll outside the       COMMENT the spectrum in order to test spectral"},
      {"unterminated after a doubled quote",
       "RADESYS = 'FK''5                                                                "},
      {"value that is no number", "B_2_0   =                                         14.5s)"},
      {"byte outside ASCII",
       "RADESYS = 'FK5\xb7'                                                            "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> cards = sin;
    cards.push_back(c.card);
    cards.back().resize(80, ' ');
    const FitsState state = scan(cards);
    EXPECT_EQ(readoutSolutionName(state.header, true), "WCSLIB SIN") << c.name;
    EXPECT_TRUE(readoutSkyAtPixel(state.header, 10, 10, true).has_value()) << c.name;
  }
}

// The DSS plate solution's cards are the plate polynomial's: WCSLIB never
// sees them (its own translation of them into a distortion read a null text
// on this header, whose CTYPE2 is a number).
TEST_F(WorldTest, PlateSolutionCardsNeverReachWcslib) {
  const FitsState state =
      scan({card("NAXIS", "2"), card("NAXIS1", "10"), card("NAXIS2", "10"),
            card("YPIXELSZ", "2.528445E+01"), card("AMDX2", "3.660561657968E-01"),
            card("AMDX16", "2E-07"), card("AMDY2", "-3.667944018602E-01"), card("CTYPE2", "-2")});
  // The plate polynomial still reads them.
  EXPECT_EQ(readoutSolutionName(state.header, false), "DSS plate polynomial");
}

// One solution serves several threads at once (each holds a copy of WCSLIB's struct of its own).
TEST_F(WorldTest, ThreadsShareOneSolution) {
  const std::vector<std::string> cards = {
      card("NAXIS", "2"),           card("NAXIS1", "100"),        card("NAXIS2", "100"),
      card("CTYPE1", "'RA---ZEA'"), card("CTYPE2", "'DEC--ZEA'"), card("CRPIX1", "50"),
      card("CRPIX2", "50"),         card("CRVAL1", "10"),         card("CRVAL2", "20"),
      card("CDELT1", "-1E-2"),      card("CDELT2", "1E-2"),       card("PC1_2", "0.2")};
  const auto world = WorldSolution::read(header(cards));
  ASSERT_TRUE(world.solution) << world.refusal;
  std::vector<SkyPosition> want;
  for (int i = 0; i < 200; ++i) want.push_back(*world.solution->pixelToSky(i, 2 * i - 50));
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (int i = 0; i < 200; ++i) {
          const auto s = world.solution->pixelToSky(i, 2 * i - 50);
          const auto p = world.solution->skyToPixel(want[static_cast<std::size_t>(i)]);
          if (!s || s->ra != want[static_cast<std::size_t>(i)].ra || !p ||
              std::fabs(p->x - i) > 1e-6)
            ++wrong[static_cast<std::size_t>(t)];
        }
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << t;
}

}  // namespace
}  // namespace vv
