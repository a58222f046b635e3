// veskavue-cli chart run as a separate program: the PDF read back by poppler's
// pdftotext, pdftoppm and pdfimages, the PNG read back by Qt, and a list of
// targets cut from the demo survey.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "getdss_fixtures.h"
#include "survey_server.h"
#include "support/fake_viewer_controls.h"
#include "support/fits_bytes.h"
#include "support/temp_dir.h"
#include "fits/chart_title.h"
#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/image_display.h"
#include "sky/overlay.h"
#include "support/shell_run.h"

namespace {

using vv::test::card;

using Ran = vv::test::ShellRun;

Ran run(const std::string& command, const vv::test::TempDir& dir) {
  return vv::test::runInShell(command, dir);
}

// The command with a cache and settings of the test's own (no surveys.conf
// unless the test writes one).
Ran cli(const std::string& args, const vv::test::TempDir& dir) {
  return run("XDG_CACHE_HOME='" + (dir.path() / "cache").string() + "' XDG_CONFIG_HOME='" +
                 (dir.path() / "config").string() + "' " VESKAVUE_CLI " " + args,
             dir);
}

// surveys.conf with the given text.
void writeSurveysConf(const vv::test::TempDir& dir, const std::string& text) {
  std::filesystem::create_directories(dir.path() / "config/veskavue");
  std::ofstream(dir.path() / "config/veskavue/surveys.conf") << text;
}

// Every run of blanks as one space: pdftotext keeps words, not their spacing.
std::string squeezed(const std::string& s) {
  std::string out;
  for (const char c : s) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
    if (!blank)
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  return out;
}

// 400 x 300 pixels of 2"/pixel at (10.6847, +41.2687) deg, north up, black
// but for a white block of 40 x 40 pixels in the top-left corner (FITS x 1..40,
// y 261..300): a picture drawn flipped, turned, shifted or scaled shows it.
constexpr int kWidth = 400, kHeight = 300, kBlock = 40;

std::string chartFixture(const vv::test::TempDir& dir, bool solved = true) {
  std::vector<std::string> cards = {
      card("SIMPLE", "                   T"),
      card("BITPIX", "                  16"),
      card("NAXIS", "                   2"),
      card("NAXIS1", "                 400"),
      card("NAXIS2", "                 300"),
      card("DATAMIN", "                   0"),
      card("DATAMAX", "                1000"),
      card("ORIGIN", "'TEST SURVEY'"),
      card("PLATEID", "'X123'"),
      card("DATE-OBS", "'1990-01-02'"),
  };
  if (solved) {
    const std::vector<std::string> wcs = {
        card("CTYPE1", "'RA---TAN'"),           card("CTYPE2", "'DEC--TAN'"),
        card("CRPIX1", "               200.5"), card("CRPIX2", "               150.5"),
        card("CRVAL1", "             10.6847"), card("CRVAL2", "             41.2687"),
        card("CDELT1", "     -5.55555556E-04"), card("CDELT2", "      5.55555556E-04"),
    };
    cards.insert(cards.end(), wcs.begin(), wcs.end());
  }
  std::string bytes = vv::test::header(cards);
  std::string data;
  for (int y = 1; y <= kHeight; ++y)
    for (int x = 1; x <= kWidth; ++x) {
      const int v = x <= kBlock && y > kHeight - kBlock ? 1000 : 0;
      data += static_cast<char>(v >> 8);
      data += static_cast<char>(v & 0xff);
    }
  return dir.write(solved ? "field.fits" : "unsolved.fits",
                   bytes + vv::test::padToBlock(data, '\0'));
}

vv::FitsHeaderSummary scanned(const std::string& path) {
  auto reader = vv::FitsReader::open(path);
  vv::FitsState state;
  if (!reader || !vv::ScanFitsHeader(*reader, state, vv::test::FakeViewerControls()))
    throw std::runtime_error("no scan");
  return state.header;
}

// "picture at X, Y mm, W x H mm" of the command's report [mm].
struct Placed {
  double x = 0, y = 0, w = 0, h = 0;
};
Placed placedPicture(const std::string& out) {
  Placed p;
  const auto at = out.find("picture at ");
  if (at == std::string::npos) return p;
  std::sscanf(out.c_str() + at, "picture at %lf, %lf mm, %lf x %lf mm", &p.x, &p.y, &p.w, &p.h);
  return p;
}

struct Grey {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int at(double xMm, double yMm, double dpi) const {
    const int x = static_cast<int>(xMm * dpi / 25.4), y = static_cast<int>(yMm * dpi / 25.4);
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
};

Grey readPgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Grey g;
  in >> magic >> g.width >> g.height >> maxval;
  in.get();
  if (magic != "P5" || maxval != 255) return {};
  g.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
  in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
  return g;
}

TEST(CliChart, PdfTextHoldsTheLabelsAndTheTitleBlock) {
  vv::test::TempDir dir;
  const std::string in = chartFixture(dir);
  const std::string pdf = (dir.path() / "field.pdf").string();
  const Ran r = cli("chart --title 'Test field' --no-auto " + in + " " + pdf, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const Ran text = run("pdftotext -enc UTF-8 '" + pdf + "' -", dir);
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string got = squeezed(text.out);

  const vv::FitsHeaderSummary h = scanned(in);
  const vv::Overlay o = vv::overlayFor(vv::imageSolutionOf(h, false), h.naxis1, h.naxis2);
  ASSERT_GE(o.lines.size(), 4u);
  for (const vv::GridLine& line : o.lines)
    EXPECT_NE(got.find(squeezed(line.label)), std::string::npos) << line.label << " in " << got;
  for (const std::string& line : vv::chartTitleLines(h, o, o.centre, false, ""))
    EXPECT_NE(got.find(squeezed(line)), std::string::npos) << line << " in " << got;
  for (const char* word : {"Test field", "Position 0: 42.7 +41: 16", "Survey TEST SURVEY",
                           "Plate X123", "Date 1990-01-02", "Field 13.3\u2032 \u00D7 10.0\u2032",
                           "Scale 2.00\u2033/pixel", "Solution linear WCS"})
    EXPECT_NE(got.find(word), std::string::npos) << word << " in " << got;
  const std::string words = " " + got + " ";
  EXPECT_NE(words.find(" N "), std::string::npos) << got;  // the compass
  EXPECT_NE(words.find(" E "), std::string::npos) << got;

  // Without the grid there are no grid labels.
  const Ran bare = cli("chart --no-grid --no-auto " + in + " " + pdf, dir);
  ASSERT_EQ(bare.status, 0) << bare.err;
  const std::string bareText = squeezed(run("pdftotext -enc UTF-8 '" + pdf + "' -", dir).out);
  EXPECT_EQ(bareText.find(o.lines.front().label), std::string::npos) << bareText;
  EXPECT_NE(bareText.find("Survey TEST SURVEY"), std::string::npos) << bareText;
}

// The page rasterised by pdftoppm has the picture where the command says,
// the right way up and at its scale; the PDF holds the picture at its own
// resolution.
TEST(CliChart, PdfPageHasThePictureWhereItShouldBe) {
  vv::test::TempDir dir;
  const std::string in = chartFixture(dir);
  for (const char* size : {"", "--size a4"}) {
    const std::string pdf = (dir.path() / "field.pdf").string();
    const Ran r =
        cli(std::string("chart --no-auto --no-grid --no-compass --no-marker --no-scale-bar ") +
                size + " " + in + " " + pdf,
            dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const Placed p = placedPicture(r.out);
    ASSERT_GT(p.w, 0) << r.out;
    EXPECT_NEAR(p.h / p.w, double(kHeight) / kWidth, 1e-3) << size;
    const double dpi = 100;
    const Ran raster = run(
        "pdftoppm -r 100 -gray -singlefile '" + pdf + "' '" + (dir.path() / "page").string() + "'",
        dir);
    ASSERT_EQ(raster.status, 0) << raster.err;
    const Grey g = readPgm((dir.path() / "page.pgm").string());
    ASSERT_GT(g.width, 0);
    const double s = p.w / kWidth;  // [mm per picture pixel]
    auto pic = [&](double x, double y) { return g.at(p.x + x * s, p.y + y * s, dpi); };
    EXPECT_GT(pic(kBlock / 2.0, kBlock / 2.0), 200) << size << " block, top left";
    EXPECT_LT(pic(kWidth - 20, 20), 40) << size << " top right";
    EXPECT_LT(pic(20, kHeight - 20), 40) << size << " bottom left";
    EXPECT_LT(pic(kWidth - 20, kHeight - 20), 40) << size << " bottom right";
    EXPECT_LT(pic(kWidth / 2.0, kHeight / 2.0), 40) << size << " centre";
    EXPECT_GT(g.at(p.x - 8, p.y + p.h / 2, dpi), 200) << size << " page left of the picture";
    EXPECT_GT(g.at(p.x + p.w / 2, p.y - 8, dpi), 200) << size << " page above the picture";
    // The block's right and lower edges, found along a row and a column.
    const double mmPerDot = 25.4 / dpi;
    double right = 0, lower = 0;
    for (double x = p.x + 10 * s; x < p.x + p.w; x += mmPerDot)
      if (g.at(x, p.y + 20 * s, dpi) < 128) {
        right = x;
        break;
      }
    for (double y = p.y + 10 * s; y < p.y + p.h; y += mmPerDot)
      if (g.at(p.x + 20 * s, y, dpi) < 128) {
        lower = y;
        break;
      }
    EXPECT_NEAR(right, p.x + kBlock * s, 0.5) << size;
    EXPECT_NEAR(lower, p.y + kBlock * s, 0.5) << size;

    const Ran images = run("pdfimages -list '" + pdf + "'", dir);
    ASSERT_EQ(images.status, 0) << images.err;
    std::istringstream lines(images.out);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::getline(lines, line);
    int page = 0, num = 0, width = 0, height = 0;
    char type[16] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %15s %d %d", &page, &num, type, &width, &height), 5)
        << images.out;
    EXPECT_EQ(width, kWidth) << size;
    EXPECT_EQ(height, kHeight) << size;
  }
}

// Fitted to the picture, the PNG shows every picture pixel as one page pixel.
TEST(CliChart, PngHoldsThePictureAtFullResolution) {
  vv::test::TempDir dir;
  const std::string in = chartFixture(dir);
  const std::string png = (dir.path() / "field.png").string();
  const Ran r = cli(
      "chart --no-auto --no-grid --no-compass --no-marker --no-scale-bar " + in + " " + png, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const Placed p = placedPicture(r.out);
  QImage page(QString::fromStdString(png));
  ASSERT_FALSE(page.isNull());
  page = page.convertToFormat(QImage::Format_Grayscale8);
  EXPECT_EQ(page.dotsPerMeterX(), 5906);  // 150 dpi
  // The picture's top-left pixel: white, with the frame to its left and above.
  const int gx = static_cast<int>(std::lround(p.x * 150 / 25.4));
  const int gy = static_cast<int>(std::lround(p.y * 150 / 25.4));
  int x0 = -1, y0 = -1;
  for (int y = gy - 2; y <= gy + 2; ++y)
    for (int x = gx - 2; x <= gx + 2; ++x)
      if (qGray(page.pixel(x, y)) == 255 && qGray(page.pixel(x - 1, y)) < 128 &&
          qGray(page.pixel(x, y - 1)) < 128)
        x0 = x, y0 = y;
  ASSERT_GE(x0, 0) << "no picture corner near " << gx << "," << gy;
  for (int y = 0; y < kBlock; ++y)
    for (int x = 0; x < kBlock; ++x)
      ASSERT_EQ(qGray(page.pixel(x0 + x, y0 + y)), 255) << x << "," << y;
  EXPECT_EQ(qGray(page.pixel(x0 + kBlock, y0)), 0);
  EXPECT_EQ(qGray(page.pixel(x0, y0 + kBlock)), 0);
  EXPECT_EQ(qGray(page.pixel(x0 + kWidth - 1, y0 + kHeight - 1)), 0);
  EXPECT_LT(qGray(page.pixel(x0 + kWidth, y0 + kHeight - 1)), 128);  // the frame

  // The display scale's options reach the render: inverted, the same pixels.
  const Ran inverted =
      cli("chart --no-auto --invert --scale minmax --no-grid --no-compass --no-marker "
          "--no-scale-bar " +
              in + " " + png,
          dir);
  ASSERT_EQ(inverted.status, 0) << inverted.err;
  QImage negative(QString::fromStdString(png));
  ASSERT_FALSE(negative.isNull());
  EXPECT_EQ(qGray(negative.pixel(x0 + kBlock / 2, y0 + kBlock / 2)), 0);
  EXPECT_EQ(qGray(negative.pixel(x0 + kWidth / 2, y0 + kHeight / 2)), 255);
  const Ran badScale = cli("chart --scale sideways " + in + " " + png, dir);
  EXPECT_EQ(badScale.status, 2);
  EXPECT_NE(badScale.err.find("--scale"), std::string::npos) << badScale.err;
}

TEST(CliChart, RefusalsLeaveTheOutputAlone) {
  vv::test::TempDir dir;
  const std::string in = chartFixture(dir);
  const std::string out = (dir.path() / "kept.pdf").string();
  std::ofstream(out) << "kept";
  auto kept = [&] {
    std::ifstream f(out);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  struct Case {
    const char* name;
    std::string args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"missing file", "chart " + (dir.path() / "none.fits").string() + " " + out, 1,
       "Error loading FITS file !"},
      {"no plate solution", "chart " + chartFixture(dir, false) + " " + out, 1,
       "no usable plate solution"},
      {"--dss without a polynomial", "chart --dss " + in + " " + out, 1, "no DSS plate solution"},
      {"unknown kind", "chart " + in + " " + (dir.path() / "kept.txt").string(), 1,
       "must end in .png or .pdf"},
      {"bad page", "chart --size b7 " + in + " " + out, 2, "--size takes"},
      {"bad target", "chart --target 'Nowhere at all' " + in + " " + out, 2,
       "Nowhere at all is neither a position nor a known object name"},
      {"no output", "chart " + in, 2, "give IN OUT"},
  };
  for (const Case& c : cases) {
    const Ran r = cli(c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(kept(), "kept") << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "kept.txt"));

  // veskavue-cli without the chart program beside it says so and writes nothing.
  const std::filesystem::path alone = dir.path() / "bin" / "veskavue-cli";
  std::filesystem::create_directories(alone.parent_path());
  std::filesystem::copy_file(VESKAVUE_CLI, alone);
  const Ran r = run(alone.string() + " chart " + in + " " + out, dir);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "veskavue-cli chart: cannot run veskavue-chart: No such file or directory\n");
  EXPECT_EQ(kept(), "kept");
}

// A list: one cut and one chart a target, a summary of what failed and why,
// a non-zero status when anything did. Names go to the library's resolver,
// here the stand-in service on a loopback port.
TEST(CliChart, ChartsForAList) {
  vv::test::TempDir dir;
  const std::string answer = (dir.path() / "answer.fits").string();
  getdss_test::writePatternPlate(answer, getdss_test::xe198Part(6100, 5700, "A001"), 302, 203,
                                 survey::Compression::None);
  getdss_test::SurveyServer server(answer);
  writeSurveysConf(dir, "[sesame]\nurl = " + server.base() + "/sesame?{name}\n\n[local-good]\n" +
                            "title = Local\nurl = " + server.base() +
                            "/good?r={ra_hms}&d={dec_dms}&w={width_arcmin}&h={height_arcmin}\n");
  const std::string list = dir.write("targets.txt",
                                     "# tonight\n"
                                     "00 42 44.3 +41 16 09\n"
                                     "\n"
                                     "10.6847 +41.2687\n"
                                     "M31\n"
                                     "Test object\n"
                                     "unknown\n"
                                     "12 00 00 -60 00 00\n");
  const std::filesystem::path out = dir.path() / "charts";
  std::filesystem::create_directory(out);
  const Ran r = cli("chart --list " + list + " --out-dir " + out.string() +
                        " --width 10 --height 8 --data " DEMO_SURVEY_DIR,
                    dir);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("4 of 6 charts made"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(out / "1-00_42_44.3_+41_16_09.fits"));
  EXPECT_TRUE(std::filesystem::exists(out / "1-00_42_44.3_+41_16_09.pdf"));
  EXPECT_TRUE(std::filesystem::exists(out / "2-10.6847_+41.2687.pdf"));
  EXPECT_TRUE(std::filesystem::exists(out / "3-M31.pdf"));
  EXPECT_TRUE(std::filesystem::exists(out / "4-Test_object.pdf"));
  EXPECT_FALSE(std::filesystem::exists(out / "5-unknown.fits"));
  EXPECT_NE(r.err.find("line 7 'unknown': the name resolver: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 8 '12 00 00 -60 00 00': the extraction library answered"),
            std::string::npos)
      << r.err;
  auto textOf = [&](const std::filesystem::path& pdf) {
    return squeezed(run("pdftotext -enc UTF-8 '" + pdf.string() + "' -", dir).out);
  };
  const std::string decimal = textOf(out / "2-10.6847_+41.2687.pdf");
  EXPECT_NE(decimal.find("10.6847 +41.2687"), std::string::npos) << decimal;
  EXPECT_NE(decimal.find("Position 0: 42.7 +41: 16 (0: 42 44.33 +41d 16 07.3)"), std::string::npos)
      << decimal;
  EXPECT_NE(decimal.find("Field 10.0\u2032 \u00D7 8.0\u2032"), std::string::npos) << decimal;
  EXPECT_NE(decimal.find("Solution DSS plate polynomial"), std::string::npos) << decimal;
  // M31 from the built-in list; the other name from the resolver, which
  // answers 00:42:44.33 +41:16:07.5 for it.
  const std::string builtin = textOf(out / "3-M31.pdf");
  EXPECT_NE(builtin.find("M31 Position 0: 42.7 +41: 16"), std::string::npos) << builtin;
  const std::string named = textOf(out / "4-Test_object.pdf");
  EXPECT_NE(named.find("Test object Position 0: 42.7 +41: 16 (0: 42 44.33 +41d 16 07.5)"),
            std::string::npos)
      << named;

  // From an online survey, as PNG: the stand-in's plate around 3h 09.5m +42 33'.
  const std::string online = dir.write("online.txt", "3:09.5 +42:33\n");
  const Ran good = cli("chart --list " + online + " --out-dir " + out.string() +
                           " --format png --width 8 --height 5 --survey local-good",
                       dir);
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_TRUE(std::filesystem::exists(out / "1-3_09.5_+42_33.png")) << good.out;
  EXPECT_EQ(server.hits("/good"), 1);

  const Ran usage = cli("chart --list " + online + " --out-dir " + out.string(), dir);
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("one of --data DIR and --survey NAME"), std::string::npos) << usage.err;
}

// The size in bytes of a file; -1 when it is missing.
long long sizeOf(const std::filesystem::path& p) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(p, ec);
  return ec ? -1 : static_cast<long long>(n);
}

// The mean grey of the picture's middle half on a page written at 150 dpi.
double pictureMeanGrey(const std::string& path, const Placed& p) {
  QImage page(QString::fromStdString(path));
  if (page.isNull()) return -1;
  page = page.convertToFormat(QImage::Format_Grayscale8);
  const double perMm = 150 / 25.4;
  const int x0 = static_cast<int>((p.x + p.w / 4) * perMm),
            x1 = static_cast<int>((p.x + 3 * p.w / 4) * perMm);
  const int y0 = static_cast<int>((p.y + p.h / 4) * perMm),
            y1 = static_cast<int>((p.y + 3 * p.h / 4) * perMm);
  double sum = 0;
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n) sum += qGray(page.pixel(x, y));
  return n ? sum / n : -1;
}

// The report of a chart named out: its "picture at" line.
Placed placedFor(const std::string& out, const std::string& name) {
  const auto at = out.find("chart " + name + ":");
  return at == std::string::npos ? Placed{} : placedPicture(out.substr(at));
}

// An ESO chart of each target of a list, cut from the demo survey (and one
// from an online survey's stand-in): every item ESO asks for is in the PDF's
// text, and the JPEG of the same chart is a negative of at most 1,000,000 bytes.
TEST(CliChart, EsoChartsOfAListHaveEveryRequiredItem) {
  vv::test::TempDir dir;
  dir.write("guides.txt", "# guide stars\n0:42:50.0,+41:18:00,G1\n10.66,41.25,G2\n");
  const std::string list = dir.write("run.csv",
                                     "# the demo survey's fields\n"
                                     "name,instrument,fov,slit,marks,pm,epoch\n"
                                     "M31,FORS2,,,\n"
                                     "M32,,4x4@37,11x1@37,,\"100,-200\",2030.5\n"
                                     "Polaris,XSHOOTER,,,\n"
                                     "\"00 42 44.3 +41 16 09\",EFOSC2,,,guides.txt\n");
  const std::filesystem::path out = dir.path() / "charts";
  std::filesystem::create_directory(out);
  const Ran r =
      cli("chart --eso --run-id 110.2345.001 --pi 'A. Observer' --list " + list + " --out-dir " +
              out.string() + " --width 8 --height 8 --format pdf,jpg --data " DEMO_SURVEY_DIR,
          dir);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("4 of 4 charts made"), std::string::npos) << r.out;

  struct Case {
    const char* base;
    const char* name;
    std::vector<const char*> items;  // beyond those of every chart
  };
  const Case cases[] = {
      {"1-M31", "M31", {"FoV 6.8\u2032 \u00D7 6.8\u2032 PA 0\u00B0"}},
      {"2-M32",
       "M32",
       {"FoV 4\u2032 \u00D7 4\u2032 PA 37\u00B0", "Slit 11\u2033 \u00D7 1\u2033 PA 37\u00B0",
        "Target at plate epoch 1955.78: ", " at 2030.50: ",
        "(proper motion 100.0, -200.0 mas/yr)"}},
      {"3-Polaris",
       "Polaris",
       {"Slit 11\u2033 \u00D7 0.9\u2033 PA 0\u00B0", "FoV 1.5\u2032 \u00D7 1.5\u2032 PA 0\u00B0"}},
      {"4-00_42_44.3_+41_16_09",
       "00 42 44.3 +41 16 09",
       {"FoV 4.1\u2032 \u00D7 4.1\u2032 PA 0\u00B0", "Mark 1 G1: 0: 42 50.00 +41: 18 00.0 offset",
        "Mark 2 G2: 0: 42 38.40 +41: 15 00.0 offset"}},
  };
  for (const Case& c : cases) {
    const std::filesystem::path pdf = out / (std::string(c.base) + ".pdf");
    const std::filesystem::path jpg = out / (std::string(c.base) + ".jpg");
    const std::string text =
        " " + squeezed(run("pdftotext -enc UTF-8 '" + pdf.string() + "' -", dir).out) + " ";
    std::vector<std::string> items = {"Run 110.2345.001",
                                      "PI A. Observer",
                                      std::string("Target ") + c.name,
                                      "Band GSSS bandpass code 8",
                                      "Plate epoch 19",
                                      " N ",
                                      " E ",
                                      "Solution DSS plate polynomial"};
    items.insert(items.end(), c.items.begin(), c.items.end());
    for (const std::string& item : items)
      EXPECT_NE(text.find(item), std::string::npos) << c.base << ": " << item << " in " << text;
    // The scale bar's length is written over it ("1′", "2′", ...).
    bool bar = false;
    for (const char* length : {" 30\u2033 ", " 1\u2032 ", " 2\u2032 ", " 5\u2032 "})
      bar = bar || text.find(length) != std::string::npos;
    EXPECT_TRUE(bar) << c.base << ": no scale bar length in " << text;
    const long long bytes = sizeOf(jpg);
    EXPECT_GT(bytes, 1000) << c.base;
    EXPECT_LE(bytes, 1000000) << c.base;
    // A negative: the sky light, the stars dark.
    EXPECT_GT(pictureMeanGrey(jpg.string(), placedFor(r.out, jpg.string())), 150) << c.base;
  }
  // The offsets of the marks from the target, east and north: the first
  // lies 64.2" east (85.5 s of time at a declination of 41.3 degrees)
  // and 111.0" north of 00 42 44.3 +41 16 09.
  const std::string marked = squeezed(
      run("pdftotext -enc UTF-8 '" + (out / "4-00_42_44.3_+41_16_09.pdf").string() + "' -", dir)
          .out);
  EXPECT_NE(marked.find("G1: 0: 42 50.00 +41: 18 00.0 offset +64.2\u2033 E +111.0\u2033 N"),
            std::string::npos)
      << marked;

  // From the online survey's stand-in: the survey named by the library's table.
  const std::string answer = (dir.path() / "answer.fits").string();
  getdss_test::writePatternPlate(answer, getdss_test::xe198Part(6100, 5700, "A001"), 302, 203,
                                 survey::Compression::None);
  getdss_test::SurveyServer server(answer);
  writeSurveysConf(dir, "[local-good]\ntitle = Local stand-in\nurl = " + server.base() +
                            "/good?r={ra_hms}&d={dec_dms}&w={width_arcmin}&h={height_arcmin}\n");
  // The stand-in answers with the same plate part wherever asked: the target
  // is the part's centre.
  const Ran centre = cli("xy2sky " + answer + " 151.5 102", dir);
  double ra = 0, dec = 0;
  ASSERT_EQ(std::sscanf(centre.out.c_str(), "%*s %*s %lf %lf", &ra, &dec), 2) << centre.out;
  char position[64];
  std::snprintf(position, sizeof position, "%.5f %+.5f", ra * 180 / M_PI, dec * 180 / M_PI);
  const std::string online =
      dir.write("online.csv", std::string("position,fov\n") + position + ",2x2@10\n");
  const Ran o =
      cli("chart --eso --run-id 110.2345.001 --pi 'A. Observer' --list " + online + " --out-dir " +
              out.string() + " --width 5 --height 5 --format pdf,jpg --survey local-good",
          dir);
  ASSERT_EQ(o.status, 0) << o.err << o.out;
  const std::string stem =
      "1-" + std::string(position).replace(std::string(position).find(' '), 1, "_");
  const std::string text =
      squeezed(run("pdftotext -enc UTF-8 '" + (out / (stem + ".pdf")).string() + "' -", dir).out);
  for (const std::string& item :
       {std::string("Run 110.2345.001"), std::string("PI A. Observer"),
        "Target " + std::string(position), std::string("Survey Local stand-in"),
        std::string("Band GSSS bandpass code 8"),
        std::string("FoV 2\u2032 \u00D7 2\u2032 PA 10\u00B0")})
    EXPECT_NE(text.find(item), std::string::npos) << item << " in " << text;
  EXPECT_LE(sizeOf(out / (stem + ".jpg")), 1000000);
}

// An ESO chart that lacks an item is not written, and the message names
// what it lacks; a chart that cannot be made small enough is refused too.
TEST(CliChart, EsoCheckRefusesAnIncompleteChart) {
  vv::test::TempDir dir;
  const std::string cut = (dir.path() / "m31.fits").string();
  const Ran made = cli(
      "extract --ra 0:42.7 --dec +41:16 --width 10 --height 10 --data " DEMO_SURVEY_DIR " " + cut,
      dir);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string out = (dir.path() / "chart.jpg").string();
  const std::string all = "chart --eso --run-id 110.2345.001 --pi 'A. Observer' --fov 4x4 ";
  const Ran good = cli(all + cut + " " + out, dir);
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_LE(sizeOf(out), 1000000);
  EXPECT_NE(good.out.find("JPEG quality 95"), std::string::npos) << good.out;
  std::filesystem::remove(out);

  struct Case {
    const char* name;
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"no PI", "chart --eso --run-id 110.2345.001 --fov 4x4 " + cut, "lacks the PI's name (--pi)"},
      {"blank PI", "chart --eso --run-id 110.2345.001 --pi ' ' --fov 4x4 " + cut,
       "lacks the PI's name (--pi)"},
      {"no run", "chart --eso --pi 'A. Observer' --fov 4x4 " + cut, "lacks the run ID (--run-id)"},
      {"no field", "chart --eso --run-id 1 --pi P " + cut, "lacks the instrument's field of view"},
      {"field beyond the picture", all + "--fov 12x3@90 " + cut,
       "lacks the whole field of view inside the picture (FoV 12\u2032 \u00D7 3\u2032 PA "
       "90\u00B0)"},
      {"target off the picture", all + "--target '0:44 +41:16' " + cut,
       "lacks the target marked in the picture"},
      {"no marker", all + "--no-marker " + cut, "lacks the target marked in the picture"},
      {"no compass", all + "--no-compass " + cut, "lacks north and east (the compass)"},
      {"no scale bar", all + "--no-scale-bar " + cut, "lacks the scale bar"},
      {"no band in the file", all + chartFixture(dir), "lacks the band or wavelength range"},
      {"too large even at the lowest quality", all + "--max-bytes 5000 " + cut,
       "even JPEG quality 5 takes"},
  };
  // Each refusal leaves the file it would have replaced as it was.
  auto kept = [&] {
    std::ifstream f(out);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  for (const Case& c : cases) {
    std::ofstream(out) << "kept";
    const Ran r = cli(c.args + " " + out, dir);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(kept(), "kept") << c.name;
  }
  std::filesystem::remove(out);
  // Under a tighter limit the quality drops until the file fits.
  const Ran tight = cli(all + "--max-bytes 60000 " + cut + " " + out, dir);
  ASSERT_EQ(tight.status, 0) << tight.err;
  EXPECT_LE(sizeOf(out), 60000);
  int quality = 0;
  const auto q = tight.out.find("JPEG quality ");
  ASSERT_NE(q, std::string::npos) << tight.out;
  std::sscanf(tight.out.c_str() + q, "JPEG quality %d", &quality);
  EXPECT_GE(quality, 5);
  EXPECT_LT(quality, 95);
}

// Bad instrument fields, marks, motions and lists are usage errors that
// name the option; instruments.conf adds instruments and names its bad lines.
TEST(CliChart, ObservingOptionsAndListsAreChecked) {
  vv::test::TempDir dir;
  const std::string in = chartFixture(dir);
  const std::string out = (dir.path() / "chart.png").string();
  struct Case {
    const char* name;
    std::string args;
    std::string message;
  };
  const std::string list = dir.write("bad.csv", "name,fov,colour\nM31,,red\n");
  const std::string cells = dir.write("cells.csv", "name,fov\nM31,4x4,extra\n");
  const Case cases[] = {
      {"fov without height", "--fov 4x", "--fov takes WIDTHxHEIGHT[@PA] in arcmin, not '4x'"},
      {"fov without angle", "--fov 4x4@", "--fov takes"},
      {"fov of zero", "--fov 0x3", "--fov takes"},
      {"fov of three sides", "--fov 4x4x4", "--fov takes"},
      {"slit in words", "--slit long", "--slit takes LENGTHxWIDTH[@PA] in arcsec"},
      {"circle of no size", "--fov-circle -1", "--fov-circle takes a radius in arcmin"},
      {"mark without dec", "--mark 10.6", "--mark takes RA,DEC[,LABEL], not '10.6'"},
      {"pm of one number", "--pm 12", "--pm takes PMRA,PMDEC in mas/yr"},
      {"epoch of two digits", "--epoch 27", "--epoch takes a year from 1000 to 3000"},
      {"unknown instrument", "--instrument NOPE",
       "no instrument named 'NOPE' (FORS2, MUSE-WFM, HAWKI, XSHOOTER, EFOSC2)"},
      {"missing marks file", "--marks " + (dir.path() / "none.txt").string(),
       "--marks: cannot open '" + (dir.path() / "none.txt").string() +
           "': No such file or directory"},
      {"max bytes too small", "--max-bytes 10", "--max-bytes takes"},
      {"max bytes in words", "--max-bytes many",
       "--max-bytes takes a whole number of at least 1000, not 'many'"},
      {"dpi too low", "--dpi 9", "--dpi takes a whole number from 10 to 2400, not '9'"},
      {"dpi too high", "--dpi 2401", "--dpi takes a whole number from 10 to 2400, not '2401'"},
      {"dpi with a unit", "--dpi 300dpi", "--dpi takes a whole number from 10 to 2400"},
      {"unknown format", "--format gif --list x --out-dir .", "--format takes pdf, png or jpg"},
      {"unknown column", "--list " + list + " --out-dir . --data .",
       "line 1: unknown column 'colour' (name, position, pm, epoch"},
      {"more cells than columns", "--list " + cells + " --out-dir . --data .",
       "line 2: 3 cells, the header names 2"},
  };
  for (const Case& c : cases) {
    const bool listed = c.args.find("--list") != std::string::npos;
    const Ran r = cli("chart " + c.args + (listed ? "" : " " + in + " " + out), dir);
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
  }

  // '×' for 'x'; an instrument of the user's own, turned by 30 degrees.
  writeSurveysConf(dir, "");
  std::ofstream(dir.path() / "config/veskavue/instruments.conf")
      << "# mine\n[CAM]\ntitle = A camera\nfov = 3x2\nslit = 20x1@10\n";
  const Ran own = cli("chart --no-auto --instrument cam@30 --fov 2\u00D72 " + in + " " + out, dir);
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_NE(own.out.find("field 1 FoV 2\u2032 \u00D7 2\u2032 PA 0\u00B0"), std::string::npos)
      << own.out;
  EXPECT_NE(own.out.find("field 2 FoV 3\u2032 \u00D7 2\u2032 PA 30\u00B0"), std::string::npos)
      << own.out;
  EXPECT_NE(own.out.find("field 3 Slit 20\u2033 \u00D7 1\u2033 PA 40\u00B0"), std::string::npos)
      << own.out;
  std::ofstream(dir.path() / "config/veskavue/instruments.conf") << "[CAM]\nfov = 3y2\n";
  const Ran bad = cli("chart --no-auto --instrument CAM " + in + " " + out, dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("instruments.conf: line 2: fov '3y2' does not read as a field"),
            std::string::npos)
      << bad.err;
}

}  // namespace
