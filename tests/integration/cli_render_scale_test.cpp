// veskavue-cli render --scale/--stretch/--invert as a separate program: the
// pictures it saves use the grey range, the limits it prints, and its refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/badly_shown_images.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"

namespace {

using CliRun = vv::test::ShellRun;

CliRun runCli(const std::string& args, const vv::test::TempDir& dir) {
  return vv::test::runInShell("cd '" + dir.path().string() + "' && " + VESKAVUE_CLI + " " + args,
                              dir);
}

// Grey counts (blue bytes) of a 24-bit BMP; all zero when it cannot be read.
std::array<std::uint64_t, 256> bmpGreyCounts(const std::string& path) {
  std::array<std::uint64_t, 256> counts{};
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 54) return counts;
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  const std::uint32_t offset = u32(10), width = u32(18), height = u32(22);
  const std::size_t stride = (3 * width + 3) / 4 * 4;
  if (bytes.size() < offset + stride * height) return counts;
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x)
      ++counts[static_cast<unsigned char>(bytes[offset + y * stride + 3 * x])];
  return counts;
}

TEST(CliRenderScale, EveryScaleOfTheBadlyShownImagesUsesTheGreyRange) {
  vv::test::TempDir dir;
  int k = 0;
  for (const vv::test::BadlyShownImage& image : vv::test::badlyShownImages()) {
    const std::string in = "in" + std::to_string(k++) + ".fits";
    dir.write(in, vv::test::badlyShownFile(image));
    for (const char* scale : {"minmax", "zscale", "p99.5", "p99.9"}) {
      const CliRun run = runCli(
          std::string("render --no-north-arrow --scale ") + scale + " " + in + " out.bmp", dir);
      ASSERT_EQ(run.status, 0) << image.name << " " << scale << ": " << run.err;
      EXPECT_NE(run.out.find("\nlimits "), std::string::npos) << run.out;
      const vv::test::GreySpread s =
          vv::test::greySpreadOf(bmpGreyCounts((dir.path() / "out.bmp").string()));
      EXPECT_TRUE(vv::test::usesMostOfTheGreyRange(s))
          << image.name << ", " << scale << ": grey " << s.p5 << ".." << s.p95 << ", clipped "
          << s.clipped;
    }
    // The standard rule (the default) prints no limits and spreads less.
    const CliRun standard = runCli("render --no-north-arrow " + in + " std.bmp", dir);
    ASSERT_EQ(standard.status, 0) << standard.err;
    EXPECT_EQ(standard.out.find("limits"), std::string::npos) << standard.out;
    EXPECT_FALSE(vv::test::usesMostOfTheGreyRange(
        vv::test::greySpreadOf(bmpGreyCounts((dir.path() / "std.bmp").string()))))
        << image.name;
  }
}

TEST(CliRenderScale, StretchAndInvertChangeThePictureAndBadValuesAreRefused) {
  vv::test::TempDir dir;
  dir.write("in.fits", vv::test::badlyShownFile(vv::test::badlyShownImages()[0]));
  ASSERT_EQ(runCli("render --no-north-arrow --scale minmax in.fits plain.bmp", dir).status, 0);
  ASSERT_EQ(
      runCli("render --no-north-arrow --scale minmax --invert in.fits inverted.bmp", dir).status,
      0);
  ASSERT_EQ(
      runCli("render --no-north-arrow --scale minmax --stretch sqrt in.fits sqrt.bmp", dir).status,
      0);
  const auto plain = bmpGreyCounts((dir.path() / "plain.bmp").string());
  const auto inverted = bmpGreyCounts((dir.path() / "inverted.bmp").string());
  const auto sqrt = bmpGreyCounts((dir.path() / "sqrt.bmp").string());
  // Inversion mirrors the mean grey (high maps to 256, so within a step);
  // sqrt lifts the lower quarter of the values above the middle grey.
  const auto mean = [](const std::array<std::uint64_t, 256>& c) {
    double sum = 0, n = 0;
    for (int g = 0; g < 256; ++g) sum += g * double(c[g]), n += double(c[g]);
    return sum / n;
  };
  EXPECT_NEAR(mean(inverted), 256 - mean(plain), 1.5);
  std::uint64_t darkPlain = 0, darkSqrt = 0;
  for (int g = 0; g < 128; ++g) darkPlain += plain[g], darkSqrt += sqrt[g];
  EXPECT_GT(darkPlain, 1800u);              // half of the 64 x 64 ramp
  EXPECT_LT(darkSqrt, darkPlain * 6 / 10);  // a quarter

  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--scale zscales in.fits x.bmp",
       "--scale takes default, minmax, zscale, p99.5 or p99.9, not 'zscales'"},
      {"--stretch cube in.fits x.bmp", "--stretch takes linear, log, sqrt or asinh, not 'cube'"},
      {"--nan-colour red in.fits x.bmp",
       "--nan-colour takes six hexadecimal digits RRGGBB, not 'red'"},
      {"in.fits x.bmp --scale", "--scale needs a value"},
  };
  for (const Case& c : cases) {
    const CliRun run = runCli(std::string("render ") + c.args, dir);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
  std::ifstream written((dir.path() / "x.bmp").string());
  EXPECT_FALSE(written.good()) << "a refused command wrote its output";
}

}  // namespace
