// ImageExtract on plates written by the test: where the cut lies, what its
// pixels hold, how its header reads back in the viewer, and how it fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "getdss_fixtures.h"

namespace {

using namespace getdss_test;

// A 2400 x 2400 tile-compressed part round the plate centre, and an 800 x 800
// plain part near a corner of the plate, where the polynomial bends most.
class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useCache(dir.str("cache"));
    writePatternPlate(dir.str("data/centre.fits.fz"), centre, 2400, 2400);
    writePatternPlate(dir.str("data/corner.fits"), corner, 800, 800, survey::Compression::None);
    fs::create_directories(dir.path() / "work");
    fs::create_directories(dir.path() / "out");
  }
  std::string result() const { return dir.str("out/cut.fits"); }

  TempDir dir;
  survey::PlateHeader centre = xe198Part(5800, 5800, "C001");
  survey::PlateHeader corner = xe198Part(900, 12100, "K001");
};

// The cut's corner on the plate scan [plate pixels]: the header's corner in
// image pixels times s, less what its PPO3/PPO6 took up of it.
std::pair<double, double> cutCorner(const vv::FitsHeaderSummary& h, const vv::DssPlateModel& plate,
                                    int s) {
  return {double(h.plate.cnpix1) * s - (h.plate.ppo3 - plate.ppo3) / plate.xPixelSize,
          double(h.plate.cnpix2) * s - (h.plate.ppo6 - plate.ppo6) / plate.yPixelSize};
}

struct Case {
  const char* name;
  bool atCorner;
  double fx, fy;  // the target's file pixel
  double width, height;
  int subsample;
};

TEST_F(ExtractTest, CutIsCentredAndEveryPixelReadsBackThroughTheViewer) {
  const Case cases[] = {
      {"centre, 20' square, S=1", false, 1200.3, 1187.8, 20, 20, 1},
      {"centre, 20' square, S=2", false, 1200.3, 1187.8, 20, 20, 2},
      {"centre, 30' x 12', S=4", false, 1003.71, 1400.49, 30, 12, 4},
      {"centre, 25' square, S=5", false, 1333.5, 999.5, 25, 25, 5},
      {"plate corner, 15' x 18', S=1", true, 400.9, 377.1, 15, 18, 1},
      {"plate corner, 15' square, S=10", true, 399.2, 420.6, 15, 15, 10},
  };
  for (const Case& c : cases) {
    const survey::PlateHeader& plate = c.atCorner ? corner : centre;
    const vv::DssPlateModel model = viewerModel(plate);
    Request q(dir.str("data"), result(), dir.str("work"));
    q.at(vv::dssPixelToSky(model, c.fx, c.fy));
    q.r.width = c.width;
    q.r.height = c.height;
    q.r.subsample = c.subsample;
    ASSERT_EQ(ImageExtract(&q.r), GETDSS_OK) << c.name;
    const Cut cut = readCut(result());
    const vv::FitsHeaderSummary& h = cut.state.header;
    const int s = c.subsample;
    // The solution is written in image pixels, as readers that know no
    // SUBSAMP take it.
    EXPECT_EQ(h.subsample, 1) << c.name;
    EXPECT_NEAR(h.plate.xPixelSize, model.xPixelSize * s, 1e-9) << c.name;
    EXPECT_NEAR(h.plate.yPixelSize, model.yPixelSize * s, 1e-9) << c.name;
    EXPECT_EQ(h.plateId, c.atCorner ? "K001    " : "C001    ") << c.name;
    // The cut's corner on the file (the header's corner in image pixels and
    // what PPO3/PPO6 took up of it), and the file pixel at the cut's centre.
    const auto [cornerX, cornerY] = cutCorner(h, model, s);
    EXPECT_NEAR(cornerX, std::round(cornerX), 1e-6) << c.name;
    EXPECT_NEAR(cornerY, std::round(cornerY), 1e-6) << c.name;
    const long cx = std::lround(cornerX) - plate.cnpix1, cy = std::lround(cornerY) - plate.cnpix2;
    const double centreX = cx + s * cut.n1 / 2.0 + 0.5, centreY = cy + s * cut.n2 / 2.0 + 0.5;
    EXPECT_LE(std::fabs(centreX - c.fx), 0.5 + 1e-6) << c.name;
    EXPECT_LE(std::fabs(centreY - c.fy), 0.5 + 1e-6) << c.name;
    // Size: the field in plate pixels (1.7"/pixel near these targets), binned.
    const double scale = separation(vv::dssPixelToSky(model, c.fx - 0.5, c.fy),
                                    vv::dssPixelToSky(model, c.fx + 0.5, c.fy)) /
                         kArcsec;
    EXPECT_NEAR(cut.n1, c.width * 60 / scale / s, 0.5 + 0.01) << c.name;
    // Every pixel: position by the written header, value by the plate's pattern.
    double worst = 0;
    long wrongValues = 0, low = 1 << 30, high = -(1 << 30);
    for (long py = 1; py <= cut.n2; ++py)
      for (long px = 1; px <= cut.n1; ++px) {
        const vv::SkyPosition viewer = vv::skyAtPixel(h.linear, h.plate, h.subsample, px, py, true);
        const double x = cx + s * (px - 0.5) + 0.5, y = cy + s * (py - 0.5) + 0.5;
        worst = std::max(worst, separation(viewer, vv::dssPixelToSky(model, x, y)));
        const long first = cx + (px - 1) * s + 1, firstY = cy + (py - 1) * s + 1;
        const long expected = 100 + 2 * first + (s - 1) + 4 * firstY + 2 * (s - 1);
        if (cut.at(px, py) != expected) ++wrongValues;
        low = std::min(low, cut.at(px, py));
        high = std::max(high, cut.at(px, py));
      }
    EXPECT_LT(worst / kArcsec, 0.01) << c.name;
    EXPECT_EQ(wrongValues, 0) << c.name;
    EXPECT_EQ(cut.state.displayRange.low, low) << c.name << ": DATAMIN";
    EXPECT_EQ(cut.state.displayRange.high, high) << c.name << ": DATAMAX";
    EXPECT_EQ(cut.headerText.find("beyond the plate"), std::string::npos) << c.name;
  }
}

TEST_F(ExtractTest, LinearWcsAgreesWithThePolynomialWithinAPixelOver60Arcmin) {
  for (int s : {1, 2}) {
    Request q(dir.str("data"), result(), dir.str("work"));
    q.at(vv::dssPixelToSky(viewerModel(centre), 1200.5, 1200.5));
    q.r.width = q.r.height = 60;
    q.r.subsample = s;
    ASSERT_EQ(ImageExtract(&q.r), GETDSS_OK) << "S=" << s;
    const Cut cut = readCut(result());
    const vv::FitsHeaderSummary& h = cut.state.header;
    EXPECT_GT(cut.n1 * s, 2000) << "S=" << s;
    const double pixel = std::fabs(h.linear.cdelt2) * 3600;  // [arcsec] of an image pixel
    double worst = 0;
    for (long py = 1; py <= cut.n2; py += 7)
      for (long px = 1; px <= cut.n1; px += 7)
        worst = std::max(worst,
                         separation(vv::skyAtPixel(h.linear, h.plate, h.subsample, px, py, false),
                                    vv::skyAtPixel(h.linear, h.plate, h.subsample, px, py, true)));
    EXPECT_LT(worst / kArcsec, pixel) << "S=" << s;
    // And the reference pixel itself is the polynomial's position.
    const vv::SkyPosition ref =
        vv::skyAtPixel(h.linear, h.plate, h.subsample, h.linear.crpix1, h.linear.crpix2, true);
    EXPECT_LT(separation(ref, {h.linear.crval1, h.linear.crval2}) / kArcsec, 1e-6) << "S=" << s;
  }
}

TEST_F(ExtractTest, SubsamplingTwoHalvesTheSizeAndKeepsTheCentre) {
  const vv::SkyPosition target = vv::dssPixelToSky(viewerModel(centre), 1111.2, 1290.7);
  Cut cuts[2];
  for (int i = 0; i < 2; ++i) {
    Request q(dir.str("data"), result(), dir.str("work"));
    q.at(target);
    q.r.width = 24;
    q.r.height = 16;
    q.r.subsample = i + 1;
    ASSERT_EQ(ImageExtract(&q.r), GETDSS_OK);
    cuts[i] = readCut(result());
  }
  EXPECT_LE(std::abs(2 * cuts[1].n1 - cuts[0].n1), 1);
  EXPECT_LE(std::abs(2 * cuts[1].n2 - cuts[0].n2), 1);
  const double platePixel = 1.7 * kArcsec;
  for (const Cut& c : cuts) {
    const vv::FitsHeaderSummary& h = c.state.header;
    const vv::SkyPosition mid =
        vv::skyAtPixel(h.linear, h.plate, h.subsample, (c.n1 + 1) / 2.0, (c.n2 + 1) / 2.0, true);
    EXPECT_LT(separation(mid, target), 0.75 * platePixel) << "S=" << h.subsample;
  }
}

TEST_F(ExtractTest, FieldOverThePlateEdgeIsFilledWithZeroAndSaysSo) {
  // Near the left edge of the corner part: a third of the field lies off it.
  const vv::DssPlateModel model = viewerModel(corner);
  Request q(dir.str("data"), result(), dir.str("work"));
  q.at(vv::dssPixelToSky(model, 60.4, 300.2));
  q.r.width = q.r.height = 10;
  ASSERT_EQ(ImageExtract(&q.r), GETDSS_OK);
  const Cut cut = readCut(result());
  EXPECT_NE(cut.headerText.find("COMMENT   Part of the field lies beyond the plate's edge"),
            std::string::npos);
  const long cx = cut.state.header.plate.cnpix1 - corner.cnpix1;
  const long cy = cut.state.header.plate.cnpix2 - corner.cnpix2;
  ASSERT_LT(cx, 0);
  long off = 0, wrong = 0;
  for (long py = 1; py <= cut.n2; ++py)
    for (long px = 1; px <= cut.n1; ++px) {
      const long x = cx + px, y = cy + py;
      const bool onPlate = x >= 1 && x <= 800 && y >= 1 && y <= 800;
      off += !onPlate;
      if (cut.at(px, py) != (onPlate ? patternAt(x, y) : 0)) ++wrong;
    }
  EXPECT_GT(off, cut.n1 * cut.n2 / 5);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(cut.state.displayRange.low, 0);
}

// A signed plate (no BZERO): the same pattern less 32768, all negative.
TEST_F(ExtractTest, SignedPlateGivesASignedCut) {
  const std::string path = dir.str("signed/p.fits");
  writePatternPlate(path, corner, 800, 800, survey::Compression::None);
  std::string text = fileText(path);
  const std::size_t card = text.find("BZERO   = ");
  ASSERT_LT(card, 2880u * 3);
  text.replace(card + 10, 20, std::string(19, ' ') + "0");
  std::ofstream(path, std::ios::binary) << text;
  for (int s : {1, 2}) {
    Request q(dir.str("signed"), result(), dir.str("work"));
    q.at(vv::dssPixelToSky(viewerModel(corner), 400.5, 400.5));
    q.r.subsample = s;
    ASSERT_EQ(ImageExtract(&q.r), GETDSS_OK) << "S=" << s;
    const Cut cut = readCut(result());
    EXPECT_EQ(cut.headerText.find("BZERO"), std::string::npos) << "S=" << s;
    const auto [cornerX, cornerY] = cutCorner(cut.state.header, viewerModel(corner), s);
    const long cx = std::lround(cornerX) - corner.cnpix1, cy = std::lround(cornerY) - corner.cnpix2;
    long wrong = 0;
    for (long py = 1; py <= cut.n2; ++py)
      for (long px = 1; px <= cut.n1; ++px) {
        const long x = cx + (px - 1) * s + 1, y = cy + (py - 1) * s + 1;
        if (cut.at(px, py) != patternAt(x, y) + 3 * (s - 1) - 32768) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "S=" << s;
    EXPECT_LT(cut.state.displayRange.high, 0) << "S=" << s;
  }
}

TEST_F(ExtractTest, CompressedPlatesGiveTheSameCutAsPlainOnes) {
  const survey::Compression kinds[] = {survey::Compression::None, survey::Compression::Rice,
                                       survey::Compression::Hcompress};
  const char* names[] = {"plain", "rice", "hcompress"};
  std::vector<long> first;
  for (int i = 0; i < 3; ++i) {
    const std::string data = dir.str(std::string("kind-") + names[i]);
    writePatternPlate(data + "/p.fits" + (i ? ".fz" : ""), corner, 800, 800, kinds[i]);
    Request q(data, result(), dir.str("work"));
    q.at(vv::dssPixelToSky(viewerModel(corner), 500.5, 410.2));
    q.r.subsample = 2;
    ASSERT_EQ(ImageExtract(&q.r), GETDSS_OK) << names[i];
    const Cut cut = readCut(result());
    if (i == 0) first = cut.samples;
    EXPECT_EQ(cut.samples, first) << names[i];
  }
}

struct ErrorCase {
  const char* name;
  int expected;
  void (*change)(Request&, const std::string& root);
};

TEST_F(ExtractTest, EveryFailureHasItsNumberAndLeavesTheResultAsItWas) {
  // A truncated plain plate: its header is whole, its pixels end early.
  writePatternPlate(dir.str("short/p.fits"), corner, 800, 800, survey::Compression::None);
  fs::resize_file(dir.str("short/p.fits"), 2880 * 3 + 800 * 400);
  const ErrorCase cases[] = {
      {"width 0", GETDSS_BAD_REQUEST, [](Request& q, const std::string&) { q.r.width = 0; }},
      {"negative height", GETDSS_BAD_REQUEST,
       [](Request& q, const std::string&) { q.r.height = -5; }},
      {"width larger than a plate", GETDSS_BAD_REQUEST,
       [](Request& q, const std::string&) { q.r.width = 421; }},
      {"subsample 3", GETDSS_BAD_REQUEST,
       [](Request& q, const std::string&) { q.r.subsample = 3; }},
      {"ra not a number", GETDSS_BAD_REQUEST, [](Request& q, const std::string&) { q.r.ra = NAN; }},
      {"dec past the pole", GETDSS_BAD_REQUEST,
       [](Request& q, const std::string&) { q.r.dec = 1.6; }},
      {"source 5", GETDSS_BAD_REQUEST, [](Request& q, const std::string&) { q.r.source = 5; }},
      {"data location missing", GETDSS_DATA_LOCATION,
       [](Request& q, const std::string& root) { q.data = root + "/nowhere"; }},
      {"data location is a file", GETDSS_DATA_LOCATION,
       [](Request& q, const std::string& root) { q.data = root + "/data/corner.fits"; }},
      {"no plate near", GETDSS_NO_PLATE, [](Request& q, const std::string&) { q.r.dec = -1.0; }},
      {"source with no plate (south)", GETDSS_NO_PLATE,
       [](Request& q, const std::string&) { q.r.source = 2; }},
      {"truncated plate", GETDSS_PLATE_UNREADABLE,
       [](Request& q, const std::string& root) { q.data = root + "/short"; }},
  };
  const std::string before = "the previous result\n";
  for (const ErrorCase& c : cases) {
    std::ofstream(result()) << before;
    Request q(dir.str("data"), result(), dir.str("work"));
    q.at(vv::dssPixelToSky(viewerModel(corner), 400.5, 400.5));
    c.change(q, dir.str());
    q.r.dataDir = q.data.c_str();
    EXPECT_EQ(ImageExtract(&q.r), c.expected) << c.name;
    EXPECT_EQ(fileText(result()), before) << c.name;
    EXPECT_EQ(folderEntries(dir.path() / "out"), std::vector<std::string>{"cut.fits"}) << c.name;
  }
  EXPECT_EQ(ImageExtract(nullptr), GETDSS_BAD_REQUEST);
  Request q(dir.str("data"), result(), dir.str("work"));
  q.r.resultFile = nullptr;
  EXPECT_EQ(ImageExtract(&q.r), GETDSS_BAD_REQUEST) << "no result file";
  EXPECT_EQ(ImageExtractFromPlate(&q.r, "corner.fits"), GETDSS_BAD_REQUEST) << "no result file";
}

// Tests run as root, who may write into any folder whatever its permission
// bits, so an unwritable result is made by a folder that does not exist and
// by a place under /proc, where no file can be created.
TEST_F(ExtractTest, UnwritableResultFailsWithNothingLeftBehind) {
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"folder missing", dir.str("out/missing/cut.fits")},
      {"under /proc", "/proc/self/getdss-cut.fits"},
  };
  for (const auto& c : cases) {
    Request q(dir.str("data"), c.path, dir.str("work"));
    q.at(vv::dssPixelToSky(viewerModel(corner), 400.5, 400.5));
    EXPECT_EQ(ImageExtract(&q.r), GETDSS_RESULT_NOT_WRITABLE) << c.name;
    EXPECT_FALSE(fs::exists(c.path)) << c.name;
    EXPECT_TRUE(folderEntries(dir.path() / "out").empty()) << c.name;
  }
}

// An existing result keeps its permission bits and is written through a
// symbolic link; a read-only one or a FIFO is refused and stays.
TEST_F(ExtractTest, ReplacingAResultKeepsWhatItReplaces) {
  auto request = [&](const std::string& path) {
    auto q = std::make_unique<Request>(dir.str("data"), path, dir.str("work"));
    q->at(vv::dssPixelToSky(viewerModel(corner), 400.5, 400.5));
    return q;
  };
  auto modeOf = [](const std::string& p) { return fs::status(p).permissions(); };
  const std::string old = "the previous result\n";
  using fs::perms;
  std::ofstream(result()) << old;
  fs::permissions(result(), perms::owner_read | perms::owner_write);
  EXPECT_EQ(ImageExtract(&request(result())->r), GETDSS_OK);
  EXPECT_NE(fileText(result()), old);
  EXPECT_EQ(modeOf(result()), perms::owner_read | perms::owner_write) << "0600 stays 0600";

  fs::create_symlink("cut.fits", dir.path() / "out" / "link.fits");
  std::ofstream(result()) << old;
  EXPECT_EQ(ImageExtract(&request(dir.str("out/link.fits"))->r), GETDSS_OK);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "out" / "link.fits"));
  EXPECT_NE(fileText(result()), old) << "written through the link";
  fs::remove(dir.path() / "out" / "link.fits");

  std::ofstream(result()) << old;
  fs::permissions(result(), perms::owner_read | perms::group_read | perms::others_read);
  EXPECT_EQ(ImageExtract(&request(result())->r), GETDSS_RESULT_NOT_WRITABLE);
  EXPECT_EQ(fileText(result()), old);
  fs::remove(result());
  ASSERT_EQ(mkfifo(result().c_str(), 0644), 0);
  EXPECT_EQ(ImageExtract(&request(result())->r), GETDSS_RESULT_NOT_WRITABLE);
  EXPECT_TRUE(fs::is_fifo(result()));
  EXPECT_EQ(folderEntries(dir.path() / "out"), std::vector<std::string>{"cut.fits"});
}

// A result that is the plate being cut, by any name, is refused before the
// plate is touched.
TEST_F(ExtractTest, ResultThatIsThePlateIsRefused) {
  const std::string plate = dir.str("data/corner.fits");
  fs::create_symlink(plate, dir.path() / "out" / "alias.fits");
  fs::create_hard_link(plate, dir.path() / "out" / "hard.fits");
  const std::string before = fileText(plate);
  for (const std::string& target : {plate, dir.str("data/./corner.fits"), dir.str("out/alias.fits"),
                                    dir.str("out/hard.fits")}) {
    Request q(dir.str("data"), target, dir.str("work"));
    q.at(vv::dssPixelToSky(viewerModel(corner), 400.5, 400.5));
    EXPECT_EQ(ImageExtract(&q.r), GETDSS_RESULT_NOT_WRITABLE) << target;
    EXPECT_TRUE(fileText(plate) == before) << target;
  }
  EXPECT_EQ(folderEntries(dir.path() / "out"),
            (std::vector<std::string>{"alias.fits", "hard.fits"}));
}

// Plate data that crashes the decoder costs the call error 4, not the
// process: the cut runs in the library's helper program.
TEST_F(ExtractTest, ADamagedCompressedPlateIsUnreadableAndTheCallerLives) {
  writePatternPlate(dir.str("damaged/p.fits.fz"), centre, 1024, 1024,
                    survey::Compression::Hcompress);
  ASSERT_GT(damageHcompressTiles(dir.str("damaged/p.fits.fz"), 4096), 0);
  const std::string before = "the previous result\n";
  std::ofstream(result()) << before;
  for (const bool named : {false, true}) {
    Request q(dir.str("damaged"), result(), dir.str("work"));
    q.at(vv::dssPixelToSky(viewerModel(centre), 512.5, 512.5));
    q.r.width = q.r.height = 20;
    EXPECT_EQ(named ? ImageExtractFromPlate(&q.r, "p.fits.fz") : ImageExtract(&q.r),
              GETDSS_PLATE_UNREADABLE)
        << named;
    EXPECT_EQ(fileText(result()), before) << named;
    EXPECT_EQ(folderEntries(dir.path() / "out"), std::vector<std::string>{"cut.fits"})
        << named << ": no temporary file left";
  }
  // The same plate undamaged cuts well.
  writePatternPlate(dir.str("damaged/p.fits.fz"), centre, 1024, 1024,
                    survey::Compression::Hcompress);
  Request q(dir.str("damaged"), result(), dir.str("work"));
  q.at(vv::dssPixelToSky(viewerModel(centre), 512.5, 512.5));
  EXPECT_EQ(ImageExtract(&q.r), GETDSS_OK);
}

TEST_F(ExtractTest, MissingPlateFileIsTheMissingCdAndIsReportedWithThePromptTexts) {
  // A shipped index names the plate; the file itself is gone (the CD is out).
  writePatternPlate(dir.str("cd/north/gone.fits"), corner, 800, 800, survey::Compression::None);
  Request list(dir.str("cd"), result(), dir.str("cache-probe"));
  list.at(vv::dssPixelToSky(viewerModel(corner), 400.5, 400.5));
  int32_t count = 0;
  ASSERT_EQ(GetPlateList(&list.r, nullptr, 0, &count), GETDSS_OK);
  ASSERT_EQ(count, 1);
  // The index the library cached is what a survey would ship.
  fs::path cached;
  for (const auto& e : fs::directory_iterator(dir.path() / "cache/veskavue")) cached = e.path();
  fs::copy_file(cached, dir.path() / "work" / "getdss.idx");
  fs::remove(dir.str("cd/north/gone.fits"));
  for (int prompt : {1, 0}) {
    Request q(dir.str("cd"), result(), dir.str("work"));
    q.at(vv::dssPixelToSky(viewerModel(corner), 400.5, 400.5));
    q.r.promptForCd = static_cast<uint8_t>(prompt);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ImageExtract(&q.r), GETDSS_PLATE_UNREADABLE) << "prompt " << prompt;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              prompt ? "VESKAVUE: Put RealSkyr CD nr. north/gone.fits in the drive\n" : "")
        << "prompt " << prompt;
    EXPECT_FALSE(fs::exists(result()));
  }
}

}  // namespace
