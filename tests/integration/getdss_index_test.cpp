// The plate index (cache, shipped index, rebuilding), the sources, the plate
// list and the cut from a named plate.
#include <gtest/gtest.h>

#include <chrono>

#include "getdss_fixtures.h"

namespace {

using namespace getdss_test;

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useCache(dir.str("cache"));
    fs::create_directories(dir.path() / "work");
    // Two parts of two plates round one position: the plate centres differ
    // by about a degree. "near" is centred there; "far" is a part of a plate
    // centred a degree east, cut round the same position.
    farPlate.raM = 14;
    const auto onFar =
        getdss::skyToPixel(survey::plateModel(farPlate), {target().ra, target().dec});
    ASSERT_TRUE(onFar);
    farPlate.cnpix1 = static_cast<int>(std::lround(onFar->x)) - 450;
    farPlate.cnpix2 = static_cast<int>(std::lround(onFar->y)) - 450;
    writePatternPlate(dir.str("data/north/near.fits.fz"), nearPlate, 600, 600);
    writePatternPlate(dir.str("data/south/far.fits.fz"), farPlate, 900, 900);
  }
  std::vector<GetdssPlate> list(int source, int32_t capacity, int32_t* count) {
    Request q(dir.str("data"), dir.str("out.fits"), dir.str("work"));
    q.at(target());
    q.r.source = source;
    std::vector<GetdssPlate> plates(static_cast<std::size_t>(capacity));
    EXPECT_EQ(GetPlateList(&q.r, plates.data(), capacity, count), GETDSS_OK);
    plates.resize(std::min<std::size_t>(plates.size(), static_cast<std::size_t>(*count)));
    return plates;
  }
  vv::SkyPosition target() const { return vv::dssPixelToSky(viewerModel(nearPlate), 300.5, 300.5); }
  std::vector<std::string> cacheFiles() const {
    return fs::exists(dir.path() / "cache/veskavue") ? folderEntries(dir.path() / "cache/veskavue")
                                                     : std::vector<std::string>{};
  }

  TempDir dir;
  survey::PlateHeader nearPlate = xe198Part(6700, 6700, "NEAR");
  survey::PlateHeader farPlate = xe198Part(0, 0, "FAR");
};

TEST_F(IndexTest, PlateListIsNearestFirstWithDistancesFromThePlateCentres) {
  int32_t count = 0;
  const auto plates = list(0, 8, &count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(plates[0].name, "north/near.fits.fz");
  EXPECT_STREQ(plates[1].name, "south/far.fits.fz");
  EXPECT_STREQ(plates[0].plateId, "NEAR");
  EXPECT_STREQ(plates[0].label, "LNEAR");
  const survey::PlateHeader* headers[] = {&nearPlate, &farPlate};
  for (int i = 0; i < 2; ++i) {
    const vv::DssPlateModel m = viewerModel(*headers[i]);
    EXPECT_NEAR(plates[i].distance, separation({m.plateCentreRa, m.plateCentreDec}, target()),
                1e-12)
        << plates[i].name;
    const vv::SkyPosition back = vv::dssPixelToSky(m, plates[i].x, plates[i].y);
    EXPECT_LT(separation(back, target()) / kArcsec, 0.002) << plates[i].name;
  }
  EXPECT_LT(plates[0].distance, plates[1].distance);
  EXPECT_EQ(plates[0].naxis1, 600);
  EXPECT_EQ(plates[1].naxis2, 900);
  // A short buffer: the count says how many there are, the buffer holds the first.
  const auto first = list(0, 1, &count);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_STREQ(first[0].name, "north/near.fits.fz");
}

TEST_F(IndexTest, SourcesChooseByNorthAndSouthFolders) {
  const struct {
    int source;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"north/near.fits.fz", "south/far.fits.fz"}},
      {1, {"north/near.fits.fz"}},
      {2, {"south/far.fits.fz"}},
      {3, {"north/near.fits.fz", "south/far.fits.fz"}},
      {4, {"north/near.fits.fz", "south/far.fits.fz"}},
  };
  for (const auto& c : cases) {
    int32_t count = 0;
    std::vector<std::string> names;
    for (const GetdssPlate& p : list(c.source, 4, &count)) names.push_back(p.name);
    EXPECT_EQ(names, c.names) << "source " << c.source;
  }
}

TEST_F(IndexTest, ExtractTakesTheNearestPlateAndFromPlateTheNamedOne) {
  Request q(dir.str("data"), dir.str("out.fits"), dir.str("work"));
  q.at(target());
  ASSERT_EQ(ImageExtract(&q.r), GETDSS_OK);
  EXPECT_EQ(readCut(q.result).state.header.plateId, "NEAR    ");
  ASSERT_EQ(ImageExtractFromPlate(&q.r, "south/far.fits.fz"), GETDSS_OK);
  EXPECT_EQ(readCut(q.result).state.header.plateId, "FAR     ");
  EXPECT_EQ(ImageExtractFromPlate(&q.r, "south/none.fits.fz"), GETDSS_NO_PLATE);
  EXPECT_EQ(ImageExtractFromPlate(&q.r, ""), GETDSS_BAD_REQUEST);
  EXPECT_EQ(ImageExtractFromPlate(&q.r, nullptr), GETDSS_BAD_REQUEST);
  // A field too wide for the near part but whole on the far one goes there.
  q.r.width = q.r.height = 20;
  ASSERT_EQ(ImageExtract(&q.r), GETDSS_OK);
  EXPECT_EQ(readCut(q.result).state.header.plateId, "FAR     ");
}

TEST_F(IndexTest, IndexIsCachedOutsideTheWorkingFolderAndRebuiltWhenPlatesChange) {
  int32_t count = 0;
  list(0, 4, &count);
  EXPECT_EQ(count, 2);
  const auto files = cacheFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].starts_with("getdss-") && files[0].ends_with(".idx")) << files[0];
  EXPECT_TRUE(folderEntries(dir.path() / "work").empty());
  // A new plate is newer than the index: the next call sees it.
  writePatternPlate(dir.str("data/north/third.fits"), xe198Part(6500, 6500, "THIRD"), 600, 600,
                    survey::Compression::None);
  list(0, 4, &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(cacheFiles(), files);
  // Removing a plate changes its folder, which is newer than the index too.
  fs::remove(dir.str("data/north/third.fits"));
  list(0, 4, &count);
  EXPECT_EQ(count, 2);
}

// A plate that could not be read when the index was built (unreadable, or
// not complete yet) is read again once its inode changes, although its
// contents' time stays: permissions given later change only the ctime.
TEST_F(IndexTest, APlateIsLookedAtAgainWhenItsPermissionsOrInodeChange) {
  const std::string third = dir.str("data/north/third.fits");
  writePatternPlate(dir.str("staging/third.fits"), xe198Part(6500, 6500, "THIRD"), 600, 600,
                    survey::Compression::None);
  std::ofstream(third, std::ios::binary) << "SIMPLE  = not yet a plate";
  const auto contentsTime = fs::last_write_time(third) - std::chrono::seconds(60);
  fs::last_write_time(third, contentsTime);
  int32_t count = 0;
  list(0, 4, &count);
  EXPECT_EQ(count, 2) << "the third file is no plate yet";
  const fs::path cache = dir.path() / "cache/veskavue" / cacheFiles().at(0);

  // The plate's bytes arrive in place, with the time of the old contents.
  std::ofstream(third, std::ios::binary | std::ios::trunc)
      << fileText(dir.str("staging/third.fits"));
  fs::last_write_time(third, contentsTime);
  list(0, 4, &count);
  EXPECT_EQ(count, 3);

  // A chmod alone makes the index be built again. (A change in the same
  // clock tick as the index's writing also does: first wait for the index to
  // be kept.)
  auto stableIndexTime = [&] {
    for (auto t = fs::last_write_time(cache);;) {
      list(0, 4, &count);
      const auto now = fs::last_write_time(cache);
      if (now == t) return now;
      t = now;
    }
  };
  const auto kept = stableIndexTime();
  fs::permissions(third, fs::perms::owner_read | fs::perms::owner_write);
  list(0, 4, &count);
  EXPECT_GT(fs::last_write_time(cache), kept);
  EXPECT_EQ(count, 3);
}

TEST_F(IndexTest, WithoutAWritableCacheTheIndexIsBuiltForTheCall) {
  useCache("/proc/self/getdss-no-cache");
  int32_t count = 0;
  list(0, 4, &count);
  EXPECT_EQ(count, 2);
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", "/proc/self", 1);
  list(0, 4, &count);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(folderEntries(dir.path() / "work").empty());
}

TEST_F(IndexTest, ShippedIndexInTheSupplementFolderIsReadAsItIs) {
  int32_t count = 0;
  list(0, 4, &count);
  const auto files = cacheFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string shipped = fileText(dir.str("cache/veskavue/" + files[0]));
  fs::remove_all(dir.path() / "cache");
  // A shipped index listing only the near plate: the far one is not searched.
  std::string onlyNear;
  std::istringstream in(shipped);
  for (std::string line; std::getline(in, line);)
    if (line.find("south/far") == std::string::npos) onlyNear += line + "\n";
  std::ofstream(dir.str("work/getdss.idx")) << onlyNear;
  EXPECT_EQ(list(0, 4, &count).size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "cache")) << "no index is built beside a shipped one";
  // One that cannot be read is an error of the data location.
  const struct {
    const char* name;
    std::string text;
  } bad[] = {{"empty", ""},
             {"wrong first line", "plates\n"},
             {"short line", shipped.substr(0, shipped.find('\n', shipped.find("location")) + 1) +
                                "north/near.fits.fz\tNEAR\n"}};
  for (const auto& b : bad) {
    std::ofstream(dir.str("work/getdss.idx"), std::ios::trunc) << b.text;
    Request q(dir.str("data"), dir.str("out.fits"), dir.str("work"));
    q.at(target());
    EXPECT_EQ(GetPlateList(&q.r, nullptr, 0, &count), GETDSS_DATA_LOCATION) << b.name;
    EXPECT_EQ(ImageExtract(&q.r), GETDSS_DATA_LOCATION) << b.name;
  }
}

TEST_F(IndexTest, PlateListRefusesBadArguments) {
  Request q(dir.str("data"), dir.str("out.fits"), dir.str("work"));
  q.at(target());
  int32_t count = 7;
  GetdssPlate one{};
  EXPECT_EQ(GetPlateList(nullptr, &one, 1, &count), GETDSS_BAD_REQUEST);
  EXPECT_EQ(GetPlateList(&q.r, &one, 1, nullptr), GETDSS_BAD_REQUEST);
  EXPECT_EQ(GetPlateList(&q.r, nullptr, 1, &count), GETDSS_BAD_REQUEST);
  EXPECT_EQ(GetPlateList(&q.r, &one, -1, &count), GETDSS_BAD_REQUEST);
  q.r.dec = -1.2;
  EXPECT_EQ(GetPlateList(&q.r, &one, 1, &count), GETDSS_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace
